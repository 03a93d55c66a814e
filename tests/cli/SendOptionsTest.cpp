// The option table against what is made of it or kept beside it: --help's Options and the
// manual page's OPTIONS name every option of the table, each with its letter and its value, and
// nothing else. (The completion's check is in CompletionTest.cpp.)
#include "cli/SendOptions.h"
#include "cli/SendUsage.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

// An option as a document shows it, by its long name ("" for "--" itself).
struct TShownOption {
    char Short = 0;
    bool Value = false;
    bool operator==(const TShownOption&) const = default;
};
using TShownOptions = std::map<std::string, TShownOption>;

void PrintTo(const TShownOption& option, std::ostream* out) {
    *out << (option.Short != 0 ? std::string("-") + option.Short : std::string("no letter"))
         << (option.Value ? ", a value" : ", no value");
}

TShownOptions TableOptions() {
    TShownOptions options;
    for (const TSendOption& option : SendOptions())
        options[option.Long] = {option.Short, option.TakesValue()};
    return options;
}

// The options of one entry's first column, "-m, --macro=N" or "--to destination[,...]": each
// name up to '=' or a blank, the value after either. An entry names one option.
void AddShownEntry(const std::string& entry, TShownOptions& options) {
    TShownOption shown;
    std::string name;
    bool named = false;
    std::istringstream parts(entry + ", ");
    for (std::string part; std::getline(parts, part, ',');) {
        if (part.starts_with(' '))
            part.erase(0, 1);
        if (part.empty() || part[0] != '-')
            continue;
        const size_t end = part.find_first_of("= ");
        shown.Value = shown.Value || end != std::string::npos;
        if (part.starts_with("--")) {
            name = part.substr(2, end == std::string::npos ? std::string::npos : end - 2);
            named = true;
        } else if (part.size() >= 2)
            shown.Short = part[1];
    }
    ASSERT_TRUE(named) << entry;
    EXPECT_EQ(options.count(name), 0u) << "named twice: " << entry;
    options[name] = shown;
}

// The help's Options section: an entry is a line that starts with "  -", its first column up
// to two blanks.
TShownOptions HelpOptions(const std::string& help) {
    const size_t start = help.find("\nOptions:\n");
    const size_t end = help.find("\n\n", start + 1);
    EXPECT_NE(start, std::string::npos);
    std::istringstream lines(help.substr(start + 10, end - start - 10));
    TShownOptions options;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  -"))
            AddShownEntry(line.substr(2, line.find("  ", 2) - 2), options);
    }
    return options;
}

// A roff line as it reads: the font macros' arguments (words or quoted) joined, with no blank
// between them for the alternating ones (.BR, .BI, ...), and the font changes and "\-" undone.
std::string RoffText(const std::string& line) {
    const size_t blank = line.find(' ');
    const std::string macro = line.substr(0, blank);
    std::vector<std::string> words;
    for (size_t at = blank; at != std::string::npos && at < line.size();) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos)
            break;
        const bool quoted = line[at] == '"';
        const size_t end = quoted ? line.find('"', at + 1) : line.find(' ', at);
        words.push_back(line.substr(at + (quoted ? 1 : 0), end == std::string::npos
                                                               ? std::string::npos
                                                               : end - at - (quoted ? 1 : 0)));
        at = end == std::string::npos ? end : end + 1;
    }
    std::string joined;
    for (const std::string& word : words)
        joined += (joined.empty() || macro.size() > 2 ? "" : " ") + word;
    std::string text;
    for (size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] == '\\' && i + 1 < joined.size() && joined[i + 1] == 'f')
            i += 2; // \fB, \fI, \fR, \fP
        else if (joined[i] == '\\' && i + 1 < joined.size() && joined[i + 1] == '-')
            text += '-', ++i;
        else
            text += joined[i];
    }
    return text;
}

// The manual page's OPTIONS: the tag after each .TP.
TShownOptions ManualOptions(const std::string& page) {
    std::istringstream lines(page);
    bool inOptions = false, tag = false;
    TShownOptions options;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SH"))
            inOptions = line == ".SH OPTIONS";
        else if (inOptions && tag)
            AddShownEntry(RoffText(line), options);
        tag = inOptions && line == ".TP";
    }
    return options;
}

std::string ReadWhole(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(SendOptions, HelpShowsEveryOptionOfTheTableAndNoOther) {
    EXPECT_EQ(HelpOptions(SendUsageText()), TableOptions());
}

TEST(SendOptions, ManualPageShowsEveryOptionOfTheTableAndNoOther) {
    const std::string page = ReadWhole(KESTROLYN_SOURCE_DIR "/data/man/kestrolyn-send.1.in");
    ASSERT_NE(page.find(".SH OPTIONS"), std::string::npos);
    EXPECT_EQ(ManualOptions(page), TableOptions());
}

// The readers above, on entries of each form: they must not see what is not there.
TEST(SendOptions, EntriesReadAsTheyAreWritten) {
    EXPECT_EQ(RoffText(R"(.BR \-m ", " \-\-macro =\fIn\fP)"), "-m, --macro=n");
    EXPECT_EQ(RoffText(R"(.BI \-\-to " destination\fR[\fP,destination\fR]...\fP")"),
              "--to destination[,destination]...");
    EXPECT_EQ(RoffText(R"(.B \-\-)"), "--");
    TShownOptions options;
    AddShownEntry("-m, --macro=n", options);
    AddShownEntry("--to destination[,destination]...", options);
    AddShownEntry("-q, --quiet", options);
    AddShownEntry("--", options);
    const TShownOptions expected = {
        {"macro", {'m', true}}, {"to", {0, true}}, {"quiet", {'q', false}}, {"", {0, false}}};
    EXPECT_EQ(options, expected);
}

// The table itself: a name and a letter each once, and a value's names for the help and for
// its usage error.
TEST(SendOptions, TableNamesEachOptionOnce) {
    std::map<std::string, int> names;
    std::map<char, int> letters;
    for (const TSendOption& option : SendOptions()) {
        EXPECT_EQ(++names[option.Long], 1) << option.Long;
        if (option.Short != 0) {
            EXPECT_EQ(++letters[option.Short], 1) << option.Short;
        }
        EXPECT_NE(*option.Help, '\0') << option.Long;
        EXPECT_EQ(*option.ValueName != '\0', option.TakesValue()) << option.Long;
        EXPECT_EQ(*option.ValueNeeded != '\0', option.TakesValue()) << option.Long;
    }
}

} // namespace
