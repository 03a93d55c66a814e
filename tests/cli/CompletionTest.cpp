// The bash completion of kestrolyn-send, run in bash as a Tab press runs it: the line typed so
// far in COMP_LINE and COMP_POINT, the candidates back in COMPREPLY.
#include "cli/SendOptions.h"
#include "support/ChildProcess.h"
#include "support/PrivateCupsd.h"
#include "support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Each line typed, and the candidates for it joined by '|', one line of output each.
std::string Complete(const std::vector<std::string>& lines, const std::string& folder,
                     const std::vector<std::string>& environment) {
    const std::string binary = KESTROLYN_SEND_BINARY;
    std::string script = "source '" KESTROLYN_SOURCE_DIR "/data/completion/kestrolyn-send'\n"
                         "PATH='" +
                         binary.substr(0, binary.rfind('/')) + "':$PATH\n" + "cd '" + folder +
                         "'\n"
                         "c() { COMP_LINE=$1; COMP_POINT=${#1}; COMP_WORDS=($1); "
                         "COMP_CWORD=${#COMP_WORDS[@]}; _kestrolyn_send; "
                         "(IFS='|'; echo \"${COMPREPLY[*]}\"); }\n";
    for (const std::string& line : lines)
        script += "c '" + line + "'\n";
    const TProgramRun run = RunToEnd({"/bin/bash", "--norc", "-c", script}, environment);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    return run.Out;
}

TEST(SendCompletion, OffersOptionsDestinationsAndFilesInTheirPlaces) {
    TTempDir dir;
    dir.Write("a.prn", "x");
    dir.Write("ab.pcl", "x");
    dir.Write("LPT-notes.txt", "x");
    const struct {
        std::string Line, Candidates;
    } cases[] = {
        {"kestrolyn-send --li", "--list-printers"},
        {"kestrolyn-send --conf", "--confirm|--confirm-timeout="},
        {"kestrolyn-send -q LP", "LPT1|LPT2|LPT-notes.txt"},
        {"kestrolyn-send I", "IP:"},
        {"kestrolyn-send sp", "spooler:"},
        // bash replaces what follows the word's last ':' only.
        {"kestrolyn-send file:a", "a.prn|ab.pcl"},
        {"kestrolyn-send IP:192.0.2.10 a", "a.prn|ab.pcl"},
        {"kestrolyn-send -m 5 LPT", "LPT1|LPT2|LPT-notes.txt"}, // 5 is the macro's number
        {"kestrolyn-send --macro ", ""},
        {"kestrolyn-send LPT1 -- -", ""}, // after --, a file named so
        {"kestrolyn-send LPT1 a.prn ab", "ab.pcl"},
        // The start of a long option's name is that option, as the program takes it.
        {"kestrolyn-send --confirm-t LPT", ""},
        {"kestrolyn-send --confirm LPT", "LPT1|LPT2|LPT-notes.txt"},
        {"kestrolyn-send --to-f LPT", "LPT-notes.txt"},
        {"kestrolyn-send --to-f list LPT", "LPT-notes.txt"},
        {"kestrolyn-send --par 4 LPT", "LPT1|LPT2|LPT-notes.txt"},
    };
    std::vector<std::string> lines;
    std::string expected;
    for (const auto& c : cases) {
        lines.push_back(c.Line);
        expected += c.Candidates + "\n";
    }
    // Without a scheduler, "spooler:" has no names to offer, and says nothing of it.
    const std::vector<std::string> env{"CUPS_SERVER=" + dir.Path("no-cupsd.sock")};
    EXPECT_EQ(Complete(lines, dir.Path(""), env), expected);
}

// Every option of the table is offered, and what follows it is what it takes: nothing for a
// number, files for a file, DESTINATIONs for --to; after its value, the DESTINATION, or a FILE
// once --to or --to-file gave the destinations.
TEST(SendCompletion, OffersEveryOptionOfTheTableAndWhatItsValueIs) {
    TTempDir dir;
    dir.Write("Ia.prn", "x"); // begins as IP: does
    std::vector<std::string> offered;
    std::vector<std::string> lines{"kestrolyn-send -"};
    std::string expected = "\n";
    for (const TSendOption& option : SendOptions()) {
        offered.push_back(std::string("--") + option.Long + (option.TakesValue() ? "=" : ""));
        std::vector<std::string> names{std::string("--") + option.Long};
        if (option.Short != 0) {
            offered.push_back(std::string("-") + option.Short);
            names.push_back(std::string("-q") + option.Short);
        }
        const bool listed = option.Value == TSendOptionValue::Destinations ||
                            option.Value == TSendOptionValue::ListFile;
        for (const std::string& name : names) {
            lines.push_back("kestrolyn-send " + name + " I");
            switch (option.Value) {
            case TSendOptionValue::None:
            case TSendOptionValue::Destinations:
                expected += "IP:|Ia.prn\n";
                break;
            case TSendOptionValue::Number:
            case TSendOptionValue::Language: // none of its values begins with I
                expected += "\n";
                break;
            case TSendOptionValue::File:
            case TSendOptionValue::ListFile:
                expected += "Ia.prn\n";
                break;
            }
            if (option.TakesValue()) {
                lines.push_back("kestrolyn-send " + name + " 5 I");
                expected += listed ? "Ia.prn\n" : "IP:|Ia.prn\n";
            }
        }
    }
    const std::vector<std::string> env{"CUPS_SERVER=" + dir.Path("no-cupsd.sock")};
    const std::string got = Complete(lines, dir.Path(""), env);
    // The options, in any order.
    const size_t firstEnd = got.find('\n');
    std::vector<std::string> options;
    std::istringstream first(got.substr(0, firstEnd));
    for (std::string option; std::getline(first, option, '|');)
        options.push_back(option);
    std::sort(options.begin(), options.end());
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(options, offered);
    EXPECT_EQ(got.substr(firstEnd), expected);
}

TEST(SendCompletion, OffersTheSchedulersPrintersAfterSpooler) {
    TPrivateCupsd cupsd;
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("Office", 9));
    ASSERT_TRUE(cupsd.AddRawQueue("Lab", 9));
    ASSERT_TRUE(cupsd.AddRawQueue("Office-2", 9));
    TTempDir dir;
    EXPECT_EQ(Complete({"kestrolyn-send spooler:", "kestrolyn-send spooler:Of",
                        "kestrolyn-send -q SPOOLER:l"},
                       dir.Path(""), {"CUPS_SERVER=" + cupsd.Socket()}),
              "Lab|Office|Office-2\nOffice|Office-2\nLab\n");
}

} // namespace
