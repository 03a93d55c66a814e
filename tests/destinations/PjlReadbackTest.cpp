#include "destinations/PjlReadback.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Every answer a reader gave, written as one line each, for comparing with a table.
std::string Described(TPjlReadback& reader) {
    std::string text;
    while (const std::optional<TPjlAnswer> answer = reader.Next()) {
        switch (answer->Kind) {
        case TPjlAnswer::TKind::Status:
            text += "status " + std::to_string(answer->Status.Code) + " '" +
                    answer->Status.Display + "' " +
                    (answer->Status.Online ? (*answer->Status.Online ? "on" : "off") : "-") + " " +
                    ConditionName(answer->Status.Condition()) + ";";
            break;
        case TPjlAnswer::TKind::Id:
            text += "id '" + answer->Model + "';";
            break;
        case TPjlAnswer::TKind::Job:
            text += std::string(answer->Job.End ? "end" : "start") + " '" + answer->Job.Name +
                    "' " + std::to_string(answer->Job.Pages) + " " + answer->Job.Result + ";";
            break;
        case TPjlAnswer::TKind::Echo:
            text += "echo '" + answer->Echo + "';";
            break;
        }
    }
    return text;
}

const struct {
    const char* Name;
    std::string Bytes;
    std::string Answers;
} Cases[] = {
    {"ready", "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f",
     "status 10001 'Ready' on ready;"},
    {"paper out, LF only, spaces around =",
     "@PJL INFO STATUS\nCODE = 41302\nDISPLAY = \"Load tray 2 LETTER\"\nONLINE = FALSE\n\f",
     "status 41302 'Load tray 2 LETTER' off paper out;"},
    {"jam", "@PJL INFO STATUS\r\nCODE=42202\r\nONLINE=FALSE\r\n\f",
     "status 42202 '' off paper jam;"},
    {"door", "@PJL INFO STATUS\r\nCODE=40021\r\nDISPLAY=\"Close top cover\"\r\n\f",
     "status 40021 'Close top cover' - door open;"},
    {"taken off-line", "@PJL INFO STATUS\r\nCODE=10002\r\nONLINE=FALSE\r\n\f",
     "status 10002 '' off off-line;"},
    {"other intervention", "@PJL INFO STATUS\r\nCODE=40038\r\nONLINE=FALSE\r\n\f",
     "status 40038 '' off needs attention;"},
    {"toner low prints on", "@PJL INFO STATUS\r\nCODE=35078\r\nONLINE=TRUE\r\n\f",
     "status 35078 '' on ready;"},
    {"unknown code, on-line", "@PJL INFO STATUS\r\nCODE=77777\r\nONLINE=TRUE\r\n\f",
     "status 77777 '' on unknown;"},
    {"unknown code, off-line", "@PJL INFO STATUS\r\nCODE=77777\r\nONLINE=FALSE\r\n\f",
     "status 77777 '' off off-line;"},
    {"unsolicited device status", "@PJL USTATUS DEVICE\r\nCODE=10023\r\n\f",
     "status 10023 '' - ready;"},
    {"model", "@PJL INFO ID\r\n\"HP LaserJet 4250\"\r\n\f", "id 'HP LaserJet 4250';"},
    {"job start and end, echo and unknown lines between",
     "\x1b%-12345X@PJL USTATUS JOB=ON\r\n@PJL ECHO hello\r\nPCL XL error\r\n"
     "@PJL USTATUS JOB\r\nSTART\r\nNAME=\"K 1\"\r\n\f"
     "@PJL USTATUS JOB\r\nEND\r\nNAME=\"K 1\"\r\nPAGES=3\r\n\f",
     "echo 'hello';start 'K 1' -1 ;end 'K 1' 3 ;"},
    {"echoes keep their words and case; a bare ECHO is none",
     "@PJL ECHO  Kestrolyn 0A1b  \r\n\f@PJL echo x\r\nmore\r\n\f@PJL ECHO\r\n\f",
     "echo 'Kestrolyn 0A1b';echo 'x';"},
    {"job canceled", "@PJL USTATUS JOB\r\nEND\r\nNAME=\"K 2\"\r\nPAGES=0\r\nRESULT=CANCELED\r\n\f",
     "end 'K 2' 0 CANCELED;"},
    {"a new header ends an answer without a form feed",
     "@PJL INFO ID\r\nModel X\r\n@PJL INFO STATUS\r\nCODE=10001\r\n\f",
     "id 'Model X';status 10001 '' - ready;"},
    {"bad values are not taken",
     "@PJL INFO STATUS\r\nCODE=1e5\r\nONLINE=MAYBE\r\n\f@PJL USTATUS JOB\r\nNAME=\"x\"\r\n\f"
     "@PJL INFO STATUS JUNK\r\nCODE=10001\r\n\f",
     ""},
    {"an overlong line is ignored whole",
     "@PJL INFO STATUS\r\nCODE=" + std::string(300, '4') + "10001\r\nCODE=41000\r\n\f",
     "status 41000 '' - paper out;"},
};

TEST(PjlReadback, AnswersAreTheSameWhereverTheBytesAreSplit) {
    for (const auto& c : Cases) {
        TPjlReadback whole;
        whole.Feed(c.Bytes.data(), c.Bytes.size());
        EXPECT_EQ(Described(whole), c.Answers) << c.Name;
        TPjlReadback bytewise;
        for (const char byte : c.Bytes)
            bytewise.Feed(&byte, 1);
        EXPECT_EQ(Described(bytewise), c.Answers) << c.Name << " (byte by byte)";
        for (size_t at = 1; at < c.Bytes.size(); ++at) {
            TPjlReadback split;
            split.Feed(c.Bytes.data(), at);
            split.Feed(c.Bytes.data() + at, c.Bytes.size() - at);
            ASSERT_EQ(Described(split), c.Answers) << c.Name << " (split at " << at << ")";
        }
    }
}

TEST(PjlReadback, NeedsAttentionOnlyForWhatAPersonMustClear) {
    for (const TPjlCondition condition :
         {TPjlCondition::PaperOut, TPjlCondition::PaperJam, TPjlCondition::DoorOpen,
          TPjlCondition::Offline, TPjlCondition::Intervention})
        EXPECT_TRUE(NeedsAttention(condition)) << ConditionName(condition);
    EXPECT_FALSE(NeedsAttention(TPjlCondition::Ready));
    EXPECT_FALSE(NeedsAttention(TPjlCondition::Unknown));
}

// A printer that streams garbage, or one endless answer, keeps what the reader holds bounded.
TEST(PjlReadback, EndlessInputKeepsTheReaderBounded) {
    TPjlReadback reader;
    const std::string garbage = std::string(100000, 'x') + "\n";
    reader.Feed(garbage.data(), garbage.size());
    std::string endless = "@PJL INFO STATUS\r\n";
    for (int i = 0; i < 100; ++i)
        endless += "DISPLAY=\"line\"\r\n";
    endless += "CODE=10001\r\n\f";
    reader.Feed(endless.data(), endless.size());
    EXPECT_EQ(Described(reader), "");
    const std::string one = "@PJL INFO ID\r\nM\r\n\f";
    for (size_t i = 0; i < 2 * TPjlReadback::MaxPending; ++i)
        reader.Feed(one.data(), one.size());
    size_t kept = 0;
    while (reader.Next())
        ++kept;
    EXPECT_EQ(kept, TPjlReadback::MaxPending);
}

} // namespace
