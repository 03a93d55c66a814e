// The window stays alive while a run waits on the printer: its message loop runs on a clock,
// Cancel and the close button reach a stalled job, and only a run's waits are ever given up.
#include "CapturePrinter.h"
#include "app/RecentLists.h"
#include "app/WindowRun.h"
#include "destinations/ForwardingDestination.h"
#include "destinations/PrinterIP.h"
#include "jobs/MacroJob.h"
#include "support/FailingRegistry.h"
#include "support/FullAcceptQueue.h"
#include "support/ScriptedSpooler.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"
#include "ui/WatchedSockets.h"
#include "ui/WindowFixture.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <optional>

namespace {

// Large enough that a printer which stops reading stalls the job: the socket buffers fill.
constexpr size_t StallingFileSize = 32u << 20;

// Lets a paused printer read again after a bound, so a window whose loop does not run while
// the job is stalled makes the test fail instead of hanging.
class TUnpauseLater : public TWatchdog {
public:
    TUnpauseLater(TCapturePrinter& printer, std::chrono::seconds bound)
        : TWatchdog(bound, [&printer] { printer.SetPaused(false); }) {}
};

class LivenessTest : public WindowFixture {
protected:
    TForm1& WindowWithBigFile() {
        TForm1& w = NewWindow({"-IP", "127.0.0.1:" + std::to_string(FPrinter.Port())});
        ShowAndSettle();
        FBytes = PatternBytes(StallingFileSize);
        w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("big.prn", FBytes)));
        return w;
    }
    // Calls act once, from the window's message loop, after the job has stalled on a printer
    // that does not read and the loop has gone on running a few times since.
    void WhenStalled(const std::function<void()>& act) {
        FTicksWhileStalled = 0;
        FTimer.disconnect();
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this, act] {
            if (FSockets.InSend && ++FTicksWhileStalled == 5)
                act();
        });
        FTimer.start();
    }
    std::vector<QString> Questions() const {
        std::vector<QString> questions;
        for (const auto& box : FBoxes.Shown)
            if (box.Caption == "CANCEL")
                questions.push_back(box.Text);
        return questions;
    }

    TTempDir FDir;
    TCapturePrinter FPrinter;
    TWatchedSockets FSockets;
    std::string FBytes;
    QTimer FTimer;
    int FTicksWhileStalled = 0;
};

TEST_F(LivenessTest, CancelReachesAJobStalledOnAPrinterThatDoesNotRead) {
    TForm1& w = WindowWithBigFile();
    FPrinter.SetPaused(true);
    TUnpauseLater bound(FPrinter, std::chrono::seconds(20));
    WhenStalled([&] { w.CancelBtn->click(); });
    FBoxes.Answer(TMsgResult::Yes);
    w.PrintBtn->click();
    FTimer.stop();
    EXPECT_GE(FTicksWhileStalled, 5); // the loop ran while the job was stalled
    EXPECT_EQ(Questions(), std::vector<QString>{"Do you want to cancel"});
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Canceled by user."});
    EXPECT_EQ(DoneBoxes(), 0);
    EXPECT_FALSE(bound.Fired()); // the wait was given up, the printer never read on
    EXPECT_EQ(FSockets.GivenUp, 1);
    EXPECT_TRUE(w.PrintBtn->isEnabled());
    EXPECT_EQ(w.ProgressBar1->value(), 0);
}

TEST_F(LivenessTest, CloseDuringAStalledJobAnsweredNoLetsTheJobGoOnThenCloses) {
    TForm1& w = WindowWithBigFile();
    FPrinter.SetPaused(true);
    TUnpauseLater bound(FPrinter, std::chrono::seconds(20));
    bool visibleAfterQuestion = false;
    WhenStalled([&] {
        w.close(); // the title bar's close button
        visibleAfterQuestion = w.isVisible();
        FPrinter.SetPaused(false);
    });
    FBoxes.Answer(TMsgResult::No);
    w.PrintBtn->click();
    FTimer.stop();
    EXPECT_EQ(Questions(), std::vector<QString>{"Do you want to cancel"});
    EXPECT_TRUE(visibleAfterQuestion);
    EXPECT_TRUE(ErrorBoxes().empty());
    EXPECT_EQ(DoneBoxes(), 1);
    EXPECT_FALSE(w.isVisible()); // the job went on to its end, then the close
    ASSERT_TRUE(FPrinter.WaitForJobs(1));
    EXPECT_TRUE(FPrinter.Job(0) == FBytes);
}

TEST_F(LivenessTest, CloseDuringAStalledJobAnsweredYesCancelsThenCloses) {
    TForm1& w = WindowWithBigFile();
    FPrinter.SetPaused(true);
    TUnpauseLater bound(FPrinter, std::chrono::seconds(20));
    WhenStalled([&] { w.close(); });
    FBoxes.Answer(TMsgResult::Yes);
    // The error box is a working modal box, shown while the window is still there.
    bool visibleAtTheOutcome = false;
    int boxLoop = -2;
    FBoxes.OnShow = [&](const TShownMessage& box) {
        if (box.Icon != TMsgIcon::Error)
            return;
        visibleAtTheOutcome = w.isVisible();
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] { loop.exit(7); });
        boxLoop = loop.exec();
    };
    QTimer::singleShot(0, &w, [&] { w.PrintBtn->click(); });
    QTimer limit; // a bound, never reached
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, qApp, &QCoreApplication::quit);
    limit.start(30000);
    QApplication::exec(); // ends when the program would end
    FTimer.stop();
    EXPECT_EQ(Questions(), std::vector<QString>{"Do you want to cancel"}); // asked once
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Canceled by user."});
    EXPECT_EQ(DoneBoxes(), 0);
    EXPECT_TRUE(visibleAtTheOutcome);
    EXPECT_EQ(boxLoop, 7);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(bound.Fired());
}

// A macro run whose connect waits on a printer that accepts nothing: Cancel is asked about as
// in a file job; Yes ends the run with "Canceled by user", never "Printing Done", and No waits
// on until the printer takes the invocation.
TEST_F(LivenessTest, CancelOfAMacroWaitingToConnectIsAskedAndNeverEndsInPrintingDone) {
    for (const bool yes : {true, false}) {
        TCaptureOptions options;
        options.AcceptQueue = 0;
        options.Accepting = false;
        TCapturePrinter printer(options);
        std::optional<TFullAcceptQueue> queue(printer.Port());
        ASSERT_TRUE(queue->Full());
        TForm1& w = NewWindow({"-IP", "127.0.0.1:" + std::to_string(printer.Port())});
        ShowAndSettle();
        w.JobSelectPageControl->setCurrentWidget(w.InvokeMacro);
        w.MacroToInvoke->setEditText("5");
        FBoxes.Shown.clear();
        FBoxes.Answer(yes ? TMsgResult::Yes : TMsgResult::No);
        FBoxes.OnShow = [&](const TShownMessage& box) {
            if (box.Caption != "CANCEL")
                return;
            queue.reset(); // the printer comes back while the question is up
            printer.SetAccepting(true);
        };
        // The click comes with the run's first message round, in the wait for the connect.
        QTimer::singleShot(0, &w, [&] { w.CancelBtn->click(); });
        w.PrintBtn->click();
        EXPECT_EQ(Questions(), std::vector<QString>{"Do you want to cancel"}) << yes;
        if (yes) {
            EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Canceled by user."});
            EXPECT_EQ(DoneBoxes(), 0);
        } else {
            EXPECT_TRUE(ErrorBoxes().empty());
            EXPECT_EQ(DoneBoxes(), 1);
            ASSERT_TRUE(printer.WaitForJobs(2)); // the queue's own connection, then the job
            EXPECT_EQ(printer.Job(1), MacroInvocation(5));
        }
        FBoxes.OnShow = nullptr;
    }
}

TEST_F(LivenessTest, OnlyARunsWaitsAreGivenUpForACancel) {
    int outerCalls = 0;
    TScopedWaitHook outer([&] {
        ++outerCalls;
        return TWaitVerdict::Continue;
    });
    TForm1& w = NewWindow();
    w.SetMessageLoopClock(EveryRoundDue());
    // A wait lets the message loop run.
    bool timerFired = false;
    QTimer::singleShot(0, &w, [&] { timerFired = true; });
    EXPECT_EQ(RunWaitHook(), TWaitVerdict::Continue);
    EXPECT_TRUE(timerFired);
    // Cancel outside a run gives up nothing.
    w.CancelBtnClick(w.CancelBtn);
    EXPECT_EQ(RunWaitHook(), TWaitVerdict::Continue);

    // A cancelled run leaves the request set; storing the lists at the end still goes on,
    // and no longer runs the window's hook.
    w.IpPortName->setEditText("127.0.0.1:" + QString::number(FPrinter.Port()));
    w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("a.prn", PatternBytes(5000))));
    TWaitVerdict duringRun = TWaitVerdict::Continue;
    QTimer::singleShot(0, &w, [&] {
        w.CancelBtn->click();
        duringRun = RunWaitHook();
    });
    FBoxes.Answer(TMsgResult::Yes);
    w.PrintBtn->click();
    EXPECT_EQ(duringRun, TWaitVerdict::Abandon);
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Canceled by user."});
    EXPECT_TRUE(w.FCancelRequested);
    EXPECT_EQ(RunWaitHook(), TWaitVerdict::Continue);

    struct TWaitingRegistry : TFailingRegistry {
        std::vector<TWaitVerdict> Verdicts;
        int32_t SetValue(TRegKey key, const std::string& name, uint32_t type,
                         const std::string& data) override {
            Verdicts.push_back(RunWaitHook());
            return TFailingRegistry::SetValue(key, name, type, data);
        }
    } store;
    outerCalls = 0;
    FWindow.reset();
    EXPECT_FALSE(store.Verdicts.empty());
    EXPECT_EQ(std::count(store.Verdicts.begin(), store.Verdicts.end(), TWaitVerdict::Abandon), 0);
    EXPECT_EQ(outerCalls, static_cast<int>(store.Verdicts.size())); // the hook before it is back
}

TEST_F(LivenessTest, CancelLeftFromTheLastRunGivesUpNothingOfTheNext) {
    // A scheduler whose printer list takes a wait, as every platform wait does.
    struct TWaitingSpooler : TScriptedSpooler {
        std::vector<TWaitVerdict> Verdicts;
        std::vector<std::string> Printers() override {
            Verdicts.push_back(RunWaitHook());
            return TScriptedSpooler::Printers();
        }
    } spooler;
    TForm1& w = NewWindow();
    w.SetMessageLoopClock(EveryRoundDue());
    w.IpPortName->setEditText("127.0.0.1:" + QString::number(FPrinter.Port()));
    w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("a.prn", PatternBytes(5000))));
    QTimer::singleShot(0, &w, [&] { w.CancelBtn->click(); });
    FBoxes.Answer(TMsgResult::Yes);
    w.PrintBtn->click();
    ASSERT_EQ(ErrorBoxes(), std::vector<std::string>{"Canceled by user."});
    ASSERT_TRUE(w.FCancelRequested); // left set, as the run leaves it

    // The next run goes to the spooler, whose list was never asked for.
    w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
    w.JobSelectPageControl->setCurrentWidget(w.InvokeMacro);
    w.MacroToInvoke->setEditText("5");
    w.PrintBtn->click();
    EXPECT_EQ(spooler.Verdicts, std::vector<TWaitVerdict>{TWaitVerdict::Continue});
    EXPECT_EQ(w.WindowsPrinterComboBox->currentText(), "Office");
    EXPECT_EQ(spooler.Data, MacroInvocation(5));
}

// A block the file job hands to the destination moves the clock on by a step. The message loop
// runs a round when ten milliseconds have passed since the last one, the start of the run
// counting as one: a run that ends within the interval paints nothing until it is over.
class TClockedDestination final : public TForwardingDestination {
public:
    TClockedDestination(std::unique_ptr<TPrinterObj> destination, int& writes)
        : TForwardingDestination(std::move(destination)), FWrites(writes) {}
    void Write(const void* buffer, int32_t count, int32_t& done) override {
        TForwardingDestination::Write(buffer, count, done);
        ++FWrites;
    }
    // The rounds are looked at here, not the printer: every byte taken counts as acknowledged,
    // so that the bar's progress is the blocks written (the port gathers them all otherwise).
    size_t Unacknowledged() const noexcept override { return 0; }

private:
    int& FWrites;
};

TEST_F(LivenessTest, MessageLoopRunsOnAClockAndTheBarFollowsAtEachRound) {
    constexpr int Blocks = 40;
    const struct {
        int StepMs;
        int Rounds;
    } cases[] = {{0, 0}, {3, Blocks / 4}, {5, Blocks / 2}, {10, Blocks}};
    size_t jobs = 0;
    for (const auto& c : cases) {
        TForm1& w = NewWindow({"-IP", "127.0.0.1:" + std::to_string(FPrinter.Port())});
        ShowAndSettle();
        w.FileToPrint->SetFileName(QString::fromStdString(
            FDir.Write("a.prn", PatternBytes(static_cast<size_t>(Blocks) * 1024))));
        int writes = 0;
        auto destination = std::make_unique<TClockedDestination>(
            std::make_unique<TPrinterIP>("IP:127.0.0.1:" + std::to_string(FPrinter.Port())),
            writes);
        w.SetMessageLoopClock([&] {
            return TForm1::TClock::time_point(std::chrono::milliseconds(c.StepMs * writes));
        });
        std::vector<int> barAtRounds;
        QTimer everyRound; // a zero timer fires once in every round of the loop
        QObject::connect(&everyRound, &QTimer::timeout,
                         [&] { barAtRounds.push_back(w.ProgressBar1->value()); });
        QSignalSpy barChanges(w.ProgressBar1, &QProgressBar::valueChanged);
        everyRound.start(0);
        ::RunPrintJob(w.JobWindow(), std::move(destination));
        everyRound.stop();
        ASSERT_EQ(static_cast<int>(barAtRounds.size()), c.Rounds) << c.StepMs;
        // The bar is set just before each round, to the job's progress then, and reset at
        // the end; it changes at no other time.
        const int blocksPerRound = c.Rounds ? Blocks / c.Rounds : 0;
        for (int r = 0; r < c.Rounds; ++r)
            EXPECT_EQ(barAtRounds.at(static_cast<size_t>(r)),
                      (r + 1) * blocksPerRound * 100 / Blocks)
                << c.StepMs;
        EXPECT_EQ(barChanges.count(), c.Rounds ? c.Rounds + 1 : 0) << c.StepMs;
        EXPECT_EQ(w.ProgressBar1->value(), 0);
        ASSERT_TRUE(FPrinter.WaitForJobs(++jobs));
        EXPECT_EQ(FPrinter.Jobs().back(), PatternBytes(static_cast<size_t>(Blocks) * 1024));
    }
}

} // namespace
