#include "CapturePrinter.h"
#include "destinations/EscPosStatus.h"
#include "destinations/ZplStatus.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"

#include <gtest/gtest.h>

namespace {

// A ~HS answer with the flags that matter here; the rest as a ready printer has them.
std::string HostStatus(bool paperOut, bool paused, bool headOpen, bool ribbonOut,
                       bool thermalTransfer, int labelsRemaining) {
    return "\x02"
           "030," +
           std::to_string(paperOut) + "," + std::to_string(paused) +
           ",1218,002,0,0,0,000,0,0,0\x03\r\n"
           "\x02"
           "001,0," +
           std::to_string(headOpen) + "," + std::to_string(ribbonOut) + "," +
           std::to_string(thermalTransfer) + ",2,4,0," + std::to_string(labelsRemaining) +
           ",1,000\x03\r\n"
           "\x02"
           "1234,0\x03\r\n";
}

// Every answer a reader gave, one line each: what it says, the verdict, the counts.
std::string ZplAnswers(TZplStatusReadback& reader) {
    std::string text;
    while (const std::optional<TZplHostStatus> status = reader.Next()) {
        text += DescribeStatus(*status) + (NeedsAttention(*status) ? " !" : "") + " " +
                std::to_string(status->LabelsRemaining) + "/" +
                std::to_string(status->FormatsInBuffer) + ";";
    }
    return text;
}

TEST(ZplStatus, HostStatusAnswers) {
    const std::string ready = HostStatus(false, false, false, false, false, 0);
    const struct {
        const char* Name;
        std::string Bytes;
        std::string Answers;
    } cases[] = {
        {"ready", ready, "ready 0/2;"},
        {"paper out, paused, labels left", HostStatus(true, true, false, false, false, 12),
         "paper out, paused ! 12/2;"},
        {"head open", HostStatus(false, false, true, false, true, 0), "head open ! 0/2;"},
        {"ribbon out with a ribbon", HostStatus(false, false, false, true, true, 0),
         "ribbon out ! 0/2;"},
        {"ribbon out flag in direct thermal mode", HostStatus(false, false, false, true, false, 0),
         "ready 0/2;"},
        {"too hot, buffer full, RAM lost",
         "\x02"
         "030,0,0,1218,000,1,0,0,000,1,0,1\x03\x02"
         "001,0,0,0,0,2,4,0,00000000,1,000\x03\x02"
         "1234,0\x03",
         "head too hot, buffer full, configuration lost ! 0/0;"},
        {"junk around and between",
         "xx\r\n" +
             ready.substr(0, ready.find("\x02"
                                        "001")) +
             "\r\n~~\x03" +
             ready.substr(ready.find("\x02"
                                     "001")) +
             "\x03zz",
         "ready 0/2;"},
        {"two answers", ready + HostStatus(true, false, false, false, false, 1),
         "ready 0/2;paper out ! 1/2;"},
        {"a string begun again",
         "\x02"
         "030,1" +
             ready,
         "ready 0/2;"},
        {"out of order",
         ready.substr(ready.find("\x02"
                                 "001")) +
             ready,
         "ready 0/2;"},
        {"an answer cut short by the next",
         HostStatus(true, false, false, false, false, 0)
                 .substr(0, ready.find("\x02"
                                       "001")) +
             ready,
         "ready 0/2;"},
        {"second string missing",
         ready.substr(0, ready.find("\x02"
                                    "001")) +
             "\x02"
             "1234,0\x03",
         ""},
        {"a field that is no number",
         "\x02"
         "030,0,0,1218,0x2,0,0,0,000,0,0,0\x03" +
             ready.substr(ready.find("\x02"
                                     "001")),
         ""},
        {"a field too many",
         "\x02"
         "030,0,0,1218,002,0,0,0,000,0,0,0,0\x03" +
             ready.substr(ready.find("\x02"
                                     "001")),
         ""},
        {"an empty field",
         "\x02"
         "030,,0,1218,002,0,0,0,000,0,0,0\x03" +
             ready.substr(ready.find("\x02"
                                     "001")),
         ""},
        {"a string too long is dropped whole",
         "\x02" + std::string(200, '0') + "\x03" +
             ready.substr(ready.find("\x02"
                                     "001")),
         ""},
        {"never ended", ready.substr(0, ready.size() - 3), ""},
    };
    for (const auto& c : cases) {
        TZplStatusReadback whole;
        whole.Feed(c.Bytes.data(), c.Bytes.size());
        EXPECT_EQ(ZplAnswers(whole), c.Answers) << c.Name;
        // Byte by byte, as a slow printer sends them.
        TZplStatusReadback pieces;
        for (const char b : c.Bytes)
            pieces.Feed(&b, 1);
        EXPECT_EQ(ZplAnswers(pieces), c.Answers) << c.Name << ", byte by byte";
    }
}

TEST(ZplStatus, AnswersNobodyTakesAreBounded) {
    const std::string ready = HostStatus(false, false, false, false, false, 0);
    TZplStatusReadback reader;
    for (size_t i = 0; i < 3 * TZplStatusReadback::MaxPending; ++i)
        reader.Feed(ready.data(), ready.size());
    size_t taken = 0;
    while (reader.Next())
        ++taken;
    EXPECT_EQ(taken, TZplStatusReadback::MaxPending);
}

TEST(EscPosStatus, StatusBytesDecoded) {
    const struct {
        const char* Name;
        TEscPosQuery Query;
        uint8_t Byte;
        const char* Description;
        bool Attention;
    } cases[] = {
        {"on-line", TEscPosQuery::Printer, 0x12, "ready", false},
        {"off-line", TEscPosQuery::Printer, 0x1a, "off-line", true},
        {"drawer signal only", TEscPosQuery::Printer, 0x16, "ready", false},
        {"cover open", TEscPosQuery::Offline, 0x16, "cover open", true},
        {"stopped at the paper's end", TEscPosQuery::Offline, 0x32, "paper end", true},
        {"an error", TEscPosQuery::Offline, 0x52, "error", true},
        {"feeding by the button", TEscPosQuery::Offline, 0x1a, "feeding paper", false},
        {"cutter", TEscPosQuery::Error, 0x1a, "cutter error", true},
        {"unrecoverable", TEscPosQuery::Error, 0x32, "unrecoverable error", true},
        {"head too hot", TEscPosQuery::Error, 0x52, "recoverable error", true},
        {"paper near end", TEscPosQuery::Paper, 0x1e, "paper near end", false},
        {"one near-end bit", TEscPosQuery::Paper, 0x16, "paper near end", false},
        {"paper end", TEscPosQuery::Paper, 0x7e, "paper end", true},
    };
    for (const auto& c : cases) {
        TEscPosStatus status;
        ASSERT_TRUE(AddStatusByte(status, c.Query, c.Byte)) << c.Name;
        EXPECT_EQ(status.Answers, 1) << c.Name;
        EXPECT_EQ(DescribeStatus(status), c.Description) << c.Name;
        EXPECT_EQ(NeedsAttention(status), c.Attention) << c.Name;
    }
}

TEST(EscPosStatus, BytesWithWrongFixedBitsAreNoAnswer) {
    // Bit 1 off, bit 4 off, bit 0 on, bit 7 on; an automatic status back's first byte.
    for (const int byte : {0x00, 0x08, 0x10, 0x13, 0x92, 0xff, 0x78}) {
        TEscPosStatus status;
        EXPECT_FALSE(AddStatusByte(status, TEscPosQuery::Printer, static_cast<uint8_t>(byte)))
            << byte;
        EXPECT_EQ(status.Answers, 0);
        EXPECT_FALSE(status.Offline);
    }
}

std::unique_ptr<TPrinterIP> StatusPrinterAt(const TCapturePrinter& capture) {
    return std::make_unique<TPrinterIP>("IP:" + capture.Address());
}

// A printer that never answers: the question went out, and the wait ends at its bound.
TEST(PrinterStatus, SilentPrintersAreNotAnswered) {
    TCapturePrinter capture; // answers nothing
    auto zpl = StatusPrinterAt(capture);
    ASSERT_TRUE(zpl->Open());
    EXPECT_FALSE(AskZplStatus(*zpl, std::chrono::milliseconds(200)).Answered);
    zpl->Close();
    auto escPos = StatusPrinterAt(capture);
    ASSERT_TRUE(escPos->Open());
    const TEscPosStatusReport report = AskEscPosStatus(*escPos, std::chrono::milliseconds(200));
    EXPECT_FALSE(report.Answered);
    EXPECT_EQ(report.Status.Answers, 0);
    escPos->Close();
    ASSERT_TRUE(capture.WaitForJobs(2));
    EXPECT_EQ(capture.Job(0), "~HS");
    // Once the first question went unanswered, the bound is spent: no other is asked.
    EXPECT_EQ(capture.Job(1), std::string("\x10\x04\x01", 3));
}

// The waits run the wait hook, and the user's cancel ends them long before their bound.
TEST(PrinterStatus, TheWaitsEndOnCancel) {
    TCapturePrinter capture;
    const std::function<void(TPrinterIP&)> asks[] = {
        [](TPrinterIP& p) { AskZplStatus(p, std::chrono::seconds(20)); },
        [](TPrinterIP& p) { AskEscPosStatus(p, std::chrono::seconds(20)); },
    };
    for (const auto& ask : asks) {
        auto printer = StatusPrinterAt(capture);
        ASSERT_TRUE(printer->Open());
        TGiveUpHook hook(5);
        EXPECT_EQ(MessageOf([&] { ask(*printer); }), "Canceled by user");
        EXPECT_EQ(hook.Calls(), 5);
        printer->Abort();
    }
}

// What the capture printer answers in the states a test sets, read over loopback.
TEST(PrinterStatus, StatesAreReadFromThePrinter) {
    const struct {
        bool Zpl;
        const char* State;
        const char* Description;
        bool Attention;
    } cases[] = {
        {true, "ready", "ready", false},
        {true, "paper-out", "paper out, paused", true},
        {true, "head-open", "head open", true},
        {false, "ready", "ready", false},
        {false, "cover-open", "off-line, cover open", true},
        {false, "paper-end", "off-line, paper end", true},
        {false, "paper-near-end", "paper near end", false},
    };
    for (const auto& c : cases) {
        TCaptureOptions options;
        ASSERT_TRUE(c.Zpl ? SetZplState(options.Status, c.State)
                          : SetEscPosState(options.Status, c.State));
        options.Status.LabelsRemaining = 7;
        TCapturePrinter capture(options);
        auto printer = StatusPrinterAt(capture);
        ASSERT_TRUE(printer->Open());
        const std::string name = std::string(c.Zpl ? "ZPL " : "ESC/POS ") + c.State;
        if (c.Zpl) {
            const TZplStatusReport report = AskZplStatus(*printer, std::chrono::seconds(10));
            ASSERT_TRUE(report.Answered) << name;
            EXPECT_EQ(DescribeStatus(report.Status), c.Description) << name;
            EXPECT_EQ(NeedsAttention(report.Status), c.Attention) << name;
            EXPECT_EQ(report.Status.LabelsRemaining, 7) << name;
        } else {
            const TEscPosStatusReport report = AskEscPosStatus(*printer, std::chrono::seconds(10));
            ASSERT_TRUE(report.Answered) << name;
            EXPECT_EQ(report.Status.Answers, 4) << name;
            EXPECT_EQ(DescribeStatus(report.Status), c.Description) << name;
            EXPECT_EQ(NeedsAttention(report.Status), c.Attention) << name;
        }
        printer->Close();
        ASSERT_TRUE(capture.WaitForJobs(1));
        EXPECT_EQ(capture.Job(0),
                  c.Zpl ? std::string("~HS")
                        : std::string("\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04", 12))
            << name;
    }
}

// A printer that answers late, in part or with junk: never a status it did not send whole.
TEST(PrinterStatus, FaultyAnswersAreNoStatus) {
    using namespace std::chrono_literals;
    const struct {
        const char* Name;
        TCaptureStatusFault Fault;
        std::chrono::milliseconds Delay;
        std::chrono::milliseconds Bound;
        bool ZplAnswered;
        int EscPosAnswers;
    } cases[] = {
        {"silent", TCaptureStatusFault::Silent, 0ms, 300ms, false, 0},
        {"slow, within the bound", TCaptureStatusFault::Slow, 100ms, 10000ms, true, 4},
        {"slower than the bound", TCaptureStatusFault::Slow, 3000ms, 300ms, false, 0},
        {"closes mid-answer", TCaptureStatusFault::CloseMidAnswer, 0ms, 300ms, false, 1},
        {"junk", TCaptureStatusFault::Junk, 0ms, 300ms, false, 0},
    };
    for (const auto& c : cases) {
        TCaptureOptions options;
        SetZplState(options.Status, "paper-out");
        SetEscPosState(options.Status, "cover-open");
        options.Status.Fault = c.Fault;
        options.Status.Delay = c.Delay;
        TCapturePrinter capture(options);
        auto zpl = StatusPrinterAt(capture);
        ASSERT_TRUE(zpl->Open());
        const TZplStatusReport zplReport = AskZplStatus(*zpl, c.Bound);
        EXPECT_EQ(zplReport.Answered, c.ZplAnswered) << c.Name;
        if (zplReport.Answered) {
            EXPECT_EQ(DescribeStatus(zplReport.Status), "paper out, paused") << c.Name;
        }
        zpl->Abort();
        auto escPos = StatusPrinterAt(capture);
        ASSERT_TRUE(escPos->Open());
        const TEscPosStatusReport escPosReport = AskEscPosStatus(*escPos, c.Bound);
        EXPECT_EQ(escPosReport.Status.Answers, c.EscPosAnswers) << c.Name;
        EXPECT_EQ(escPosReport.Answered, c.EscPosAnswers > 0) << c.Name;
        // What did come is the printer's: off-line, as its first byte says.
        EXPECT_EQ(escPosReport.Status.Offline, c.EscPosAnswers > 0) << c.Name;
        escPos->Abort();
    }
}

} // namespace
