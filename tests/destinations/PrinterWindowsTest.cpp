#include "destinations/PrinterWindows.h"
#include "CapturePrinter.h"
#include "jobs/MacroJob.h"
#include "platform/ErrorCodes.h"
#include "platform/Waits.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"
#include "support/PrivateCupsd.h"
#include "support/ScriptedSpooler.h"
#include "support/SilentListener.h"
#include "support/Watchdog.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

using Calls = std::vector<std::string>;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using TClock = std::chrono::steady_clock;

TEST(PrinterWindows, ChannelDocumentNeedsNoPage) {
    TScriptedSpooler spooler;
    TPrinterWindows destination("Office");
    ASSERT_TRUE(destination.Open());
    EXPECT_TRUE(destination.Open()); // already open: no second document
    WriteString(destination, "abc");
    destination.Close();
    EXPECT_EQ(spooler.Calls,
              (Calls{"OpenPrinter Office", "StartDoc2 42", "Write 3", "EndDoc", "ClosePrinter"}));
    const TDocInfo2& info = spooler.Channel.at(0);
    EXPECT_STREQ(info.pDocName, "Quillmar Print Job");
    EXPECT_EQ(info.pOutputFile, nullptr);
    EXPECT_STREQ(info.pDatatype, "RAW");
    EXPECT_EQ(info.dwMode, DI_CHANNEL);
    EXPECT_EQ(info.JobId, 1u);
}

TEST(PrinterWindows, RefusedChannelFallsBackToOnePlainPage) {
    TScriptedSpooler spooler;
    spooler.RefuseChannel = true;
    TPrinterWindows destination("Office");
    ASSERT_TRUE(destination.Open());
    EXPECT_TRUE(destination.PageStarted());
    destination.Close();
    EXPECT_EQ(spooler.Calls, (Calls{"OpenPrinter Office", "StartDoc2 42", "StartDoc1 42",
                                    "StartPage", "EndPage", "EndDoc", "ClosePrinter"}));
    EXPECT_STREQ(spooler.Plain.at(0).pDocName, "Quillmar Print Job");
    EXPECT_STREQ(spooler.Plain.at(0).pDatatype, "RAW");
    EXPECT_EQ(spooler.Plain.at(0).pOutputFile, nullptr);
}

TEST(PrinterWindows, RefusedPrinterOrDocumentRaisesWithPrinterAndReason) {
    const struct {
        const char* Printer;
        bool RefuseDocuments;
        const char* Message;
        Calls Expected;
    } cases[] = {
        {"Nowhere",
         false,
         "Error Open Nowhere. The printer name is invalid (1801)",
         {"OpenPrinter Nowhere"}},
        {"Office",
         true,
         "Error StartDoc Office. Queue not accepting jobs (4320)",
         {"OpenPrinter Office", "StartDoc2 42", "StartDoc1 42", "ClosePrinter"}},
    };
    for (const auto& c : cases) {
        TScriptedSpooler spooler;
        spooler.RefuseChannel = spooler.RefusePlain = c.RefuseDocuments;
        TPrinterWindows destination(c.Printer);
        EXPECT_EQ(MessageOf([&] { destination.Open(); }), c.Message);
        EXPECT_FALSE(destination.IsOpen());
        EXPECT_EQ(spooler.Calls, c.Expected);
    }
}

TEST(PrinterWindows, FailedWriteRaisesWhileAnAbandonedOneGivesBackWhatWasTaken) {
    TScriptedSpooler spooler;
    TPrinterWindows destination("Office");
    ASSERT_TRUE(destination.Open());
    int32_t done = -1;
    spooler.TakeAtMost = 2;
    EXPECT_EQ(MessageOf([&] { destination.Write("abcd", 4, done); }), "(nothing raised)");
    EXPECT_EQ(done, 2);
    spooler.FailWrites = true;
    EXPECT_EQ(MessageOf([&] { destination.Write("abcd", 4, done); }),
              "Error Write Office. The print scheduler closed the connection (1726)");
    EXPECT_EQ(done, 0);
    destination.Abort();
}

TEST(PrinterWindows, CloseRaisesForAJobNotTakenAfterReleasingThePrinter) {
    TScriptedSpooler spooler;
    spooler.RefuseChannel = true;
    spooler.RefuseEndDoc = true;
    TPrinterWindows destination("Office");
    ASSERT_TRUE(destination.Open());
    EXPECT_EQ(MessageOf([&] { destination.Close(); }),
              "Error EndDoc Office. Job #7 was canceled (63)");
    EXPECT_FALSE(destination.IsOpen());
    EXPECT_EQ(spooler.Calls, (Calls{"OpenPrinter Office", "StartDoc2 42", "StartDoc1 42",
                                    "StartPage", "EndPage", "EndDoc", "ClosePrinter"}));
}

TEST(PrinterWindows, AbortReleasesAtOnceWithoutAskingForTheVerdict) {
    for (const bool plain : {false, true}) {
        TScriptedSpooler spooler;
        spooler.RefuseChannel = plain;
        spooler.RefuseEndDoc = true;
        TPrinterWindows destination("Office");
        ASSERT_TRUE(destination.Open());
        spooler.Calls.clear();
        destination.Abort();
        destination.Abort(); // released once
        EXPECT_FALSE(destination.IsOpen());
        const Calls expected = plain ? Calls{"EndPage", "ClosePrinter"} : Calls{"ClosePrinter"};
        EXPECT_EQ(spooler.Calls, expected);
    }
}

// Offers the bytes in blocks of 1 KiB, as the file job does, until every byte was taken, a
// write gave back nothing, or stop says so after a write; the number of bytes taken.
size_t WriteAll(TPrinterObj& destination, const std::string& bytes,
                const std::function<bool()>& stop = {}) {
    size_t at = 0;
    while (at < bytes.size()) {
        int32_t done = 0;
        const auto n = static_cast<int32_t>(std::min<size_t>(1024, bytes.size() - at));
        destination.Write(bytes.data() + at, n, done);
        at += static_cast<size_t>(std::max(done, 0));
        if (done <= 0 || (stop && stop()))
            break;
    }
    return at;
}

// The end of a job as the print run makes it: Close after the bytes went through, Abort after a
// failure; the message of the failure, or "(nothing raised)".
std::string FinishJob(TPrinterObj& destination, const std::string& rest) {
    try {
        WriteAll(destination, rest);
    } catch (const Exception& e) {
        destination.Abort();
        return e.Message();
    }
    return MessageOf([&] { destination.Close(); });
}

class CupsSpoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CUPSD(FCupsd);
        ASSERT_TRUE(FCupsd.AddRawQueue("capture", FPrinter.Port()));
    }
    TPrivateCupsd FCupsd;
    TCapturePrinter FPrinter;
};

TEST_F(CupsSpoolerTest, BytesAndMacroArriveUnchangedThroughARawQueue) {
    const std::string bytes = PatternBytes(300000);
    TPrinterWindows destination("capture");
    ASSERT_TRUE(destination.Open());
    ASSERT_EQ(WriteAll(destination, bytes), bytes.size());
    destination.Close();
    ASSERT_TRUE(FPrinter.WaitForJobs(1));
    EXPECT_EQ(FPrinter.Jobs().at(0), bytes);
    EXPECT_EQ(FCupsd.LastJobTitle("capture"), "Quillmar Print Job");

    TPrinterWindows macro("capture");
    ASSERT_TRUE(macro.Open());
    SendMacro(macro, 5, nullptr);
    macro.Close();
    ASSERT_TRUE(FPrinter.WaitForJobs(2));
    EXPECT_EQ(FPrinter.Jobs().at(1), MacroInvocation(5));
}

TEST_F(CupsSpoolerTest, EmptyDocumentStartsAndEnds) {
    TPrinterWindows destination("capture");
    ASSERT_TRUE(destination.Open());
    destination.Close();
    EXPECT_EQ(FCupsd.JobCount("capture"), 1);
}

TEST_F(CupsSpoolerTest, PrinterThatCannotTakeTheJobIsAnErrorNamingItAndTheReason) {
    const std::string missingScheduler = FCupsd.Socket() + ".missing";
    const struct {
        const char* What;
        const char* Printer;
        bool Reject;
        const std::string* Server;
        std::string Start;
        const char* End;
    } cases[] = {
        {"unknown queue", "no-such-queue", false, nullptr, "Error Open no-such-queue. ", "(1801)"},
        {"no name", "", false, nullptr, "Error Open . The printer name is invalid", "(1801)"},
        {"no scheduler", "capture", false, &missingScheduler,
         "Error Open capture. The print scheduler cannot be reached at " + missingScheduler,
         "(1722)"},
        {"queue that rejects jobs", "capture", true, nullptr, "Error StartDoc capture. ", "(4320)"},
    };
    for (const auto& c : cases) {
        if (c.Reject) {
            ASSERT_TRUE(FCupsd.RejectJobs(c.Printer));
        }
        cupsSetServer(c.Server ? c.Server->c_str() : FCupsd.Socket().c_str());
        TPrinterWindows destination(c.Printer);
        const std::string message = MessageOf([&] { destination.Open(); });
        cupsSetServer(FCupsd.Socket().c_str());
        EXPECT_THAT(message, StartsWith(c.Start)) << c.What;
        EXPECT_THAT(message, EndsWith(c.End)) << c.What;
        EXPECT_FALSE(destination.IsOpen()) << c.What;
    }
    EXPECT_EQ(FCupsd.JobCount("capture"), 0);
}

TEST_F(CupsSpoolerTest, JobCancelledInTheSchedulerMidStreamIsAnError) {
    TPrinterWindows destination("capture");
    ASSERT_TRUE(destination.Open());
    ASSERT_EQ(WriteAll(destination, PatternBytes(200000)), 200000u);
    const int job = FCupsd.ActiveJobId("capture");
    ASSERT_GT(job, 0);
    ASSERT_EQ(cupsCancelJob2(CUPS_HTTP_DEFAULT, "capture", job, 0), IPP_STATUS_OK);
    const std::string message = FinishJob(destination, PatternBytes(200000, 3));
    EXPECT_THAT(message, StartsWith("Error EndDoc capture. ")) << message;
    EXPECT_THAT(message, EndsWith("(63)")) << message;
}

TEST_F(CupsSpoolerTest, SchedulerKilledMidJobIsAnError) {
    TPrinterWindows destination("capture");
    ASSERT_TRUE(destination.Open());
    ASSERT_EQ(WriteAll(destination, PatternBytes(200000)), 200000u);
    FCupsd.Signal(SIGKILL);
    const std::string message = FinishJob(destination, PatternBytes(200000, 3));
    EXPECT_THAT(message, HasSubstr(" capture. The print scheduler closed the connection (1726)"))
        << message;
    EXPECT_FALSE(destination.IsOpen());
}

// A queue that wants a login: the scheduler's challenge goes to the password prompt, as
// libcups' own tools ask theirs. No user here has a password the test knows, so a login is
// refused; the prompt is asked, and its answer (a password, or giving up) ends the job.
TEST_F(CupsSpoolerTest, AQueueThatWantsALoginAsksThePasswordPrompt) {
    ASSERT_TRUE(FCupsd.RequireLogin("capture"));
    const std::string refused = std::string("The print scheduler did not accept the login of ") +
                                cupsUser() + ": not authorized (5)";
    const struct {
        const char* What;
        bool Prompt;
        std::optional<std::string> Answer;
        int MinAsked, MaxAsked;
        std::string End;
    } cases[] = {
        {"no prompt", false, std::nullopt, 0, 0, "The print scheduler wants a login (5)"},
        {"wrong password", true, "not-the-password", 1, 3, refused},
        {"given up", true, std::nullopt, 1, 1, "Operation canceled (995)"},
    };
    for (const auto& c : cases) {
        const auto spooler = NewSpoolerApi(
            {std::chrono::seconds(5), std::chrono::seconds(20), std::chrono::seconds(5)});
        const TScopedBackend<ISpoolerApi> inUse(*spooler);
        int asked = 0;
        std::string question;
        if (c.Prompt)
            spooler->SetPasswordPrompt([&](const std::string& text) {
                ++asked;
                question = text;
                return c.Answer;
            });
        TPrinterWindows destination("capture");
        const std::string message = MessageOf([&] {
            destination.Open();
            WriteString(destination, "abc");
            destination.Close();
        });
        EXPECT_THAT(message, EndsWith(c.End)) << c.What << ": " << message;
        EXPECT_GE(asked, c.MinAsked) << c.What;
        EXPECT_LE(asked, c.MaxAsked) << c.What;
        if (asked > 0) {
            EXPECT_THAT(question, HasSubstr(cupsUser())) << c.What;
        }
    }
    EXPECT_EQ(FCupsd.JobCount("capture"), 0);
    EXPECT_TRUE(FPrinter.Jobs().empty());
}

// The wait hook's calls while a test runs, and the longest time between two of them.
class THookRecorder {
public:
    explicit THookRecorder(std::function<TWaitVerdict(int calls)> verdict = {})
        : FVerdict(std::move(verdict)), FHook([this] { return OnCall(); }) {}
    int Calls() const { return FCalls; }
    std::chrono::milliseconds LongestGap() const { return FLongestGap; }

private:
    TWaitVerdict OnCall() {
        const auto now = TClock::now();
        if (FCalls++ > 0)
            FLongestGap = std::max(
                FLongestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - FLast));
        FLast = now;
        return FVerdict ? FVerdict(FCalls) : TWaitVerdict::Continue;
    }

    std::function<TWaitVerdict(int)> FVerdict;
    int FCalls = 0;
    std::chrono::milliseconds FLongestGap{0};
    TClock::time_point FLast;
    TScopedWaitHook FHook;
};

std::chrono::milliseconds Since(TClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
}

// A scheduler that is alive but stopped (SIGSTOP); the spooler in use has short bounds. A
// watchdog continues the scheduler should a test hang, so every wait stays bounded.
class StoppedSchedulerTest : public CupsSpoolerTest {
protected:
    void SetUp() override {
        CupsSpoolerTest::SetUp();
        Use({std::chrono::seconds(5), std::chrono::seconds(2), std::chrono::seconds(1)});
        FWatchdog.emplace(std::chrono::seconds(60), [this] { FCupsd.Signal(SIGCONT); });
    }
    void TearDown() override {
        FInUse.reset();
        FWatchdog.reset();
        FCupsd.Signal(SIGCONT);
    }

    // A spooler of its own with these bounds becomes the one in use.
    void Use(const TSpoolerBounds& bounds) {
        FInUse.reset();
        FSpooler = NewSpoolerApi(bounds);
        FInUse.emplace(*FSpooler);
    }

    std::unique_ptr<ISpoolerApi> FSpooler;
    std::optional<TScopedBackend<ISpoolerApi>> FInUse;
    std::optional<TWatchdog> FWatchdog;
};

TEST_F(StoppedSchedulerTest, RequestsEndWithinTheirBoundsWhileTheHookKeepsRunning) {
    FCupsd.Signal(SIGSTOP);
    THookRecorder hook;
    auto start = TClock::now();
    EXPECT_TRUE(FSpooler->Printers().empty());
    EXPECT_LT(Since(start), std::chrono::seconds(4)); // the list's bound is 1 s
    TPrinterWindows destination("capture");
    start = TClock::now();
    EXPECT_EQ(MessageOf([&] { destination.Open(); }),
              "Error Open capture. The print scheduler did not answer in time (1460)");
    EXPECT_LT(Since(start), std::chrono::seconds(5)); // a request's bound is 2 s
    EXPECT_GE(hook.Calls(), 20);
    // libcups' own request calls wait up to 1 s where no hook runs; these never do.
    EXPECT_LT(hook.LongestGap(), std::chrono::milliseconds(800));
}

TEST_F(StoppedSchedulerTest, AbandonEndsAWaitPromptly) {
    Use({std::chrono::seconds(5), std::chrono::seconds(60), std::chrono::seconds(60)});
    FCupsd.Signal(SIGSTOP);
    THookRecorder hook(
        [](int calls) { return calls >= 5 ? TWaitVerdict::Abandon : TWaitVerdict::Continue; });
    TPrinterWindows destination("capture");
    const auto start = TClock::now();
    EXPECT_EQ(MessageOf([&] { destination.Open(); }),
              "Error Open capture. Operation canceled (995)");
    EXPECT_LT(Since(start), std::chrono::seconds(10));
}

TEST_F(StoppedSchedulerTest, WriteGivenUpInAStallGoesOnWithNothingLostOrTwice) {
    const std::string bytes = PatternBytes(size_t{4} * 1024 * 1024);
    TPrinterWindows destination("capture");
    ASSERT_TRUE(destination.Open());
    FCupsd.Signal(SIGSTOP);
    bool abandoned = false;
    THookRecorder hook([&](int calls) {
        if (calls < 5 || abandoned)
            return TWaitVerdict::Continue;
        abandoned = true;
        return TWaitVerdict::Abandon;
    });
    size_t at = WriteAll(destination, bytes, [&] { return abandoned; });
    ASSERT_TRUE(abandoned) << "the scheduler never stalled";
    ASSERT_LT(at, bytes.size());
    FCupsd.Signal(SIGCONT);
    at += WriteAll(destination, bytes.substr(at));
    ASSERT_EQ(at, bytes.size());
    destination.Close();
    ASSERT_TRUE(FPrinter.WaitForJobs(1));
    EXPECT_TRUE(FPrinter.Jobs().at(0) == bytes);
}

// A scheduler whose accept queue is full: a connect to it is never answered.
class SilentSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(FListener.Port(), 0);
        cupsSetServer(("127.0.0.1:" + std::to_string(FListener.Port())).c_str());
    }
    void TearDown() override { cupsSetServer(nullptr); }
    TSilentListener FListener;
};

TEST_F(SilentSchedulerTest, ConnectRunsTheHookAndEndsWhenGivenUpOrAtItsBound) {
    using std::chrono::milliseconds;
    const std::string unreachable = "The print scheduler cannot be reached at 127.0.0.1 (1722)";
    const struct {
        const char* What;
        int GiveUpAt;
        milliseconds Connect;
        std::string End;
    } cases[] = {{"given up", 5, milliseconds(5000), "Operation canceled (995)"},
                 {"bound", 0, milliseconds(300), unreachable}};
    for (const auto& c : cases) {
        const auto spooler = NewSpoolerApi({c.Connect, milliseconds(60000), milliseconds(60000)});
        const TScopedBackend<ISpoolerApi> inUse(*spooler);
        // Given up: the wait ended at the call that gave up; else the hook ran until the bound.
        const auto hookRanAsItShould = [&c](const TGiveUpHook& hook) {
            return c.GiveUpAt != 0 ? hook.Calls() == c.GiveUpAt : hook.Calls() > 0;
        };
        {
            TGiveUpHook hook(c.GiveUpAt);
            TPrinterWindows destination("capture");
            EXPECT_EQ(MessageOf([&] { destination.Open(); }), "Error Open capture. " + c.End)
                << c.What;
            EXPECT_TRUE(hookRanAsItShould(hook)) << c.What << ": " << hook.Calls();
        }
        TGiveUpHook hook(c.GiveUpAt);
        EXPECT_TRUE(spooler->Printers().empty()) << c.What;
        EXPECT_EQ(spooler->LastErrorText() + " (" + std::to_string(spooler->GetLastError()) + ")",
                  c.End)
            << c.What;
        EXPECT_TRUE(hookRanAsItShould(hook)) << c.What << ": " << hook.Calls();
    }
}

} // namespace
