// Every field of every JSON object kestrolyn-send writes is documented, with its type, in the
// manual page's JSON OUTPUT and in README: a field added to the code alone fails here.
#include "cli/SendStatus.h"
#include "cli/SpoolerProof.h"
#include "jobs/FleetRecord.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::string ReadSource(const std::string& name) {
    std::ifstream in(std::string(KESTROLYN_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text from the heading on to the next heading of the same kind ("\n.SS", "\n####").
std::string Section(const std::string& text, const std::string& heading, const std::string& next) {
    const size_t from = text.find(heading);
    if (from == std::string::npos)
        return {};
    const size_t to = text.find(next, from + heading.size());
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The JSON type of a value that starts at text[at]: string, number, boolean, array or null.
std::string TypeAt(const std::string& text, size_t at) {
    switch (text.at(at)) {
    case '"':
        return "string";
    case '[':
        return "array";
    case 'n':
        return "null";
    case 't':
    case 'f':
        return "boolean";
    default:
        return "number";
    }
}

// Each top-level field of a flat JSON object and the types its value had, over several samples.
using TFieldTypes = std::map<std::string, std::set<std::string>>;

void AddFields(const std::string& json, TFieldTypes& fields) {
    // Field names are plain words; a value's string never holds "," followed by a quoted word
    // and a colon in these samples.
    static const std::regex field(R"re([{,]"([a-z_0-9]+)":)re");
    for (std::sregex_iterator it(json.begin(), json.end(), field), end; it != end; ++it) {
        const size_t value = static_cast<size_t>(it->position(0) + it->length(0));
        fields[(*it)[1]].insert(TypeAt(json, value));
    }
}

// The documented fields of a section and the types each names: ".BR name " (type or type)""
// in the manual page, "| `name` | type or type |" in README.
std::map<std::string, std::string> Documented(const std::string& section, const std::regex& row) {
    std::map<std::string, std::string> documented;
    for (std::sregex_iterator it(section.begin(), section.end(), row), end; it != end; ++it)
        documented[(*it)[1]] = (*it)[2];
    return documented;
}

void ExpectDocumented(const TFieldTypes& fields, const std::string& object) {
    static const std::regex manRow(R"re(\.BR ([a-z_0-9]+) " \(([^)]*)\)")re");
    static const std::regex readmeRow(R"re(\| `([a-z_0-9]+)` \| ([^|]*) \|)re");
    const std::string page = ReadSource("data/man/kestrolyn-send.1.in");
    const std::string readme = ReadSource("README.md");
    const std::string json = Section(page, "\n.SH JSON OUTPUT", "\n.SH ");
    ASSERT_FALSE(json.empty());
    const auto inPage = Documented(Section(json, ".SS " + object, "\n.SS"), manRow);
    const auto inReadme = Documented(Section(readme, "#### " + object, "\n#"), readmeRow);
    ASSERT_FALSE(inPage.empty()) << object;
    ASSERT_FALSE(inReadme.empty()) << object;
    for (const auto& [name, types] : fields) {
        for (const std::string& type : types) {
            const auto entry = inPage.find(name);
            ASSERT_NE(entry, inPage.end()) << object << ": " << name << " not in the manual page";
            EXPECT_NE(entry->second.find(type), std::string::npos)
                << object << ": " << name << " can be " << type;
            const auto row = inReadme.find(name);
            ASSERT_NE(row, inReadme.end()) << object << ": " << name << " not in README";
            EXPECT_NE(row->second.find(type), std::string::npos)
                << object << ": " << name << " can be " << type;
        }
    }
    // Nor is a field documented that the objects no longer have.
    for (const auto& [name, types] : inPage)
        EXPECT_TRUE(fields.count(name)) << object << ": " << name << " is documented only";
    EXPECT_EQ(inReadme.size(), inPage.size()) << object;
}

TEST(JsonFields, EveryJobLineFieldIsDocumentedWithItsType) {
    TFleetResult printed;
    printed.Destination = "spooler:Office";
    printed.Job = TJobRequest::File("a.prn");
    printed.Grade = TJobGrade::Printed;
    printed.Outcome = {TJobGrade::Printed, "completed", 2, 12, true};
    printed.Size = 40;
    printed.Started = true;
    printed.Bytes = 40;
    printed.Sha256 = "ab";
    TFleetResult failed;
    failed.Destination = "IP:192.0.2.10";
    failed.Job = TJobRequest::Macro("5");
    failed.Error = "Error Open";
    TFieldTypes fields;
    AddFields(FleetResultJson(printed), fields);
    AddFields(FleetResultJson(failed), fields);
    ASSERT_EQ(fields.at("version"), std::set<std::string>{"number"});
    ExpectDocumented(fields, "Job lines");
}

TEST(JsonFields, EveryStatusFieldIsDocumentedWithItsType) {
    TPrinterStatusReport answered;
    answered.Answered = true;
    answered.Status.Code = 10001;
    answered.Status.Display = "READY";
    answered.Status.Online = true;
    answered.Model = "Capture";
    TFieldTypes pjl;
    AddFields(PjlStatusJson("IP:192.0.2.10", answered), pjl);
    AddFields(PjlStatusJson("IP:192.0.2.10", TPrinterStatusReport{true, {}, {}}), pjl);
    ExpectDocumented(pjl, "PJL status");

    TZplHostStatus label;
    label.PaperOut = true;
    TFieldTypes zpl;
    AddFields(ZplStatusJson("IP:192.0.2.10", label), zpl);
    ExpectDocumented(zpl, "ZPL status");
    TEscPosStatus receipt;
    receipt.Answers = 4;
    TFieldTypes escpos;
    AddFields(EscPosStatusJson("IP:192.0.2.10", receipt), escpos);
    ExpectDocumented(escpos, "ESC/POS status");

    TSpoolPrinterStatus stopped;
    stopped.State = TSpoolPrinterState::Stopped;
    stopped.Reasons = {"media-empty-error"};
    stopped.Message = "Load paper";
    TFieldTypes spooler;
    AddFields(SpoolerStatusJson("Office", stopped), spooler);
    AddFields(SpoolerStatusJson("Office", TSpoolPrinterStatus{}), spooler);
    ExpectDocumented(spooler, "Spooler status");
}

} // namespace
