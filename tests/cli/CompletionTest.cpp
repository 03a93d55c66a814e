// The bash completion of kestrolyn-send, run in bash as a Tab press runs it: the line typed so
// far in COMP_LINE and COMP_POINT, the candidates back in COMPREPLY.
#include "support/ChildProcess.h"
#include "support/PrivateCupsd.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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
