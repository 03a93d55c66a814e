#include "app/WindowRun.h"
#include "CapturePrinter.h"
#include "destinations/DestinationFactory.h"
#include "destinations/PrinterIP.h"
#include "destinations/PrinterWindows.h"
#include "destinations/SpoolerProofPrinter.h"
#include "jobs/MacroJob.h"
#include "platform/Devices.h"
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/Waits.h"
#include "ports/IPPort.h"
#include "ports/LptPort.h"
#include "support/FakeJobWindow.h"
#include "support/MessageOf.h"
#include "support/RecordingDestination.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedDevices.h"
#include "support/ScriptedSockets.h"
#include "support/ScriptedSpooler.h"
#include "support/TempDir.h"
#include "support/TestDevices.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Calls = std::vector<std::string>;

// After a job that raised, the run aborts the destination: the spooler ends the document when it
// releases the printer, without being asked for its verdict.
const Calls AbortedAfterStart{"OpenPrinter Office", "StartDoc2 42", "ClosePrinter"};

std::string MessageOfRun(TFakeJobWindow& window) {
    try {
        RunPrintJob(window);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

class PrintRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        FWindow.PrinterPage = TPrinterPage::WindowsPrinter;
        FWindow.PrinterName = "Office";
        FWindow.Cancel = true; // cleared at the start of every run
    }
    void ExpectIdleAfterOneRun() {
        EXPECT_FALSE(FWindow.Busy);
        EXPECT_EQ(FWindow.BusyEntered, 1);
        EXPECT_EQ(FWindow.BusyLeft, 1);
    }

    TTempDir FDir;
    TFakeJobWindow FWindow;
    TScriptedSpooler FSpooler;
};

// The destination the window's page gives, built.
std::unique_ptr<TPrinterObj> CreateSelectedDestination(const TJobWindow& window) {
    const std::optional<TDestinationName> selected = SelectedDestination(window);
    return selected ? CreateDestination(*selected) : nullptr;
}

// Which destination a page gives, by kind and by the name it was built for.
std::string DestinationFor(const TJobWindow& window) {
    const std::unique_ptr<TPrinterObj> destination = CreateSelectedDestination(window);
    if (const auto* port = dynamic_cast<const TPrinterIP*>(destination.get()))
        return "port " + port->PortName();
    if (const auto* spooler = dynamic_cast<const TSpoolerProofPrinter*>(destination.get()))
        return "spooler " + spooler->PrinterName();
    return destination ? "other" : "none";
}

// Forwards to a destination the test keeps, so that a run can own and free it.
class TForwardingDestination : public TPrinterObj {
public:
    TForwardingDestination(TPrinterObj& target, bool& freed) : FTarget(target), FFreed(freed) {}
    TForwardingDestination(const TForwardingDestination&) = delete;
    TForwardingDestination& operator=(const TForwardingDestination&) = delete;
    ~TForwardingDestination() override { FFreed = true; }
    bool Open() override { return FTarget.Open(); }
    void Close() override { FTarget.Close(); }
    void Abort() noexcept override { FTarget.Abort(); }
    void Write(const void* buffer, int32_t count, int32_t& done) override {
        FTarget.Write(buffer, count, done);
    }

private:
    TPrinterObj& FTarget;
    bool& FFreed;
};

TEST_F(PrintRunTest, RunGivenItsDestinationSendsThereAndFreesIt) {
    FWindow.PrinterPage = TPrinterPage::MultiPrinter; // the window's pages would build none
    FWindow.JobPage = TJobPage::InvokeMacro;
    FWindow.Macro = "5";
    TRecordingDestination given;
    bool freed = false;
    RunPrintJob(FWindow, std::make_unique<TForwardingDestination>(given, freed));
    EXPECT_EQ(given.Taken, MacroInvocation(5));
    EXPECT_EQ(given.Closes, 1);
    EXPECT_TRUE(freed);
    ExpectIdleAfterOneRun();
    EXPECT_FALSE(FWindow.Cancel);

    RunPrintJob(FWindow, nullptr); // nothing to send to: the run returns normally
    EXPECT_FALSE(FWindow.Busy);
    EXPECT_EQ(FWindow.BusyLeft, 2);
}

TEST_F(PrintRunTest, DestinationFollowsThePrinterPage) {
    FWindow.Address = "192.0.2.10:800";
    const struct {
        TPrinterPage Page;
        int Lpt;
        const char* Destination;
    } cases[] = {{TPrinterPage::WindowsPrinter, 0, "spooler Office"},
                 {TPrinterPage::IpPrinter, 0, "port IP:192.0.2.10:800"},
                 {TPrinterPage::LptPrinter, 0, "port LPT1"},
                 {TPrinterPage::LptPrinter, 1, "port LPT2"},
                 {TPrinterPage::LptPrinter, 2, "none"},
                 {TPrinterPage::MultiPrinter, 0, "none"}};
    for (const auto& c : cases) {
        FWindow.PrinterPage = c.Page;
        FWindow.Lpt = c.Lpt;
        EXPECT_EQ(DestinationFor(FWindow), c.Destination);
    }
    FWindow.PrinterPage = TPrinterPage::MultiPrinter;
    EXPECT_EQ(MessageOfRun(FWindow), "");
    ExpectIdleAfterOneRun();
    EXPECT_FALSE(FWindow.Cancel);
}

TEST_F(PrintRunTest, ParallelChoicesLeadToTheirOwnDevices) {
    const TScopedEnv lpt1("KESTROLYN_DEVICE_LPT1", std::nullopt);
    const TScopedEnv lpt2("KESTROLYN_DEVICE_LPT2", std::nullopt);
    FWindow.PrinterPage = TPrinterPage::LptPrinter;
    for (const int index : {0, 1}) {
        FWindow.Lpt = index;
        const auto destination = CreateSelectedDestination(FWindow);
        auto& parallel = dynamic_cast<TPrinterIP&>(*destination);
        ASSERT_TRUE(parallel.Open()); // makes the port; the device opens at the first Write
        const auto& port = dynamic_cast<TLptPort&>(*parallel.Port());
        EXPECT_EQ(DevicePath(port.Name()), "/dev/lp" + std::to_string(index));
        parallel.Abort();
    }
}

TEST_F(PrintRunTest, PrinterThatDoesNotOpenIsAnErrorWithNoJobAndNoClose) {
    FWindow.PrinterName = "Nowhere";
    FWindow.FileName = FDir.Write("a.prn", "abc");
    EXPECT_EQ(MessageOfRun(FWindow), "Error Open Nowhere. The printer name is invalid (1801)");
    EXPECT_EQ(FSpooler.Calls, Calls{"OpenPrinter Nowhere"});
    ExpectIdleAfterOneRun();
}

TEST_F(PrintRunTest, OpenThatRaisesIsNeitherClosedNorSwallowed) {
    TScriptedSockets sockets;
    SetSocketsStarted(false);
    sockets.StartupResult = 10091;
    FWindow.PrinterPage = TPrinterPage::IpPrinter;
    FWindow.Address = "192.0.2.10";
    EXPECT_EQ(MessageOfRun(FWindow), "Error starting WINSOCKET");
    ExpectIdleAfterOneRun();
}

TEST_F(PrintRunTest, MacroTextIsConvertedAfterOpen) {
    FWindow.JobPage = TJobPage::InvokeMacro;
    const struct {
        const char* Text;
        const char* Error;
        int32_t Number;
    } cases[] = {{"abc", "'abc' is not a valid integer value", 0},
                 {"", "'' is not a valid integer value", 0},
                 {"$1F", "", 31},
                 {"$FFFFFFFF", "", -1},
                 {" 5", "", 5}};
    for (const auto& c : cases) {
        FSpooler.Calls.clear();
        FSpooler.Data.clear();
        FWindow.Macro = c.Text;
        EXPECT_EQ(MessageOfRun(FWindow), c.Error) << c.Text;
        if (*c.Error) {
            EXPECT_EQ(FSpooler.Calls, AbortedAfterStart);
        } else {
            EXPECT_EQ(FSpooler.Data, MacroInvocation(c.Number)) << c.Text;
        }
        EXPECT_FALSE(FWindow.Busy);
    }
}

TEST_F(PrintRunTest, FileThatCannotBeOpenedStillClosesTheDestination) {
    for (const std::string& name : {FDir.Path("missing.prn"), std::string()}) {
        FSpooler.Calls.clear();
        FWindow.FileName = name;
        EXPECT_EQ(MessageOfRun(FWindow), "File not found");
        EXPECT_EQ(FSpooler.Calls, AbortedAfterStart);
    }
}

TEST_F(PrintRunTest, ConfirmedCancelEndsTheDocumentNormally) {
    FWindow.FileName = FDir.Write("big.prn", PatternBytes(10000));
    FWindow.OnProcessMessages = [&] { FWindow.Cancel = true; };
    FWindow.Answers = {true};
    EXPECT_EQ(MessageOfRun(FWindow), "Canceled by user");
    EXPECT_EQ(FSpooler.Calls,
              (Calls{"OpenPrinter Office", "StartDoc2 42", "Write 1024", "ClosePrinter"}));
    ExpectIdleAfterOneRun();
    EXPECT_TRUE(FWindow.Cancel);
}

TEST_F(PrintRunTest, FailingWriteOfANetworkPrinterGoesOn) {
    TScriptedSockets sockets;
    sockets.FailConnectWith = 10061;
    FWindow.PrinterPage = TPrinterPage::IpPrinter;
    FWindow.Address = "192.0.2.10";
    FWindow.FileName = FDir.Write("a.prn", "abc");
    EXPECT_EQ(MessageOfRun(FWindow), "Error Open 5 192.0.2.10. Connection refused (10061)");
    ExpectIdleAfterOneRun();
}

TEST_F(PrintRunTest, CloseErrorFailsAGoodJobButAnAbortedJobKeepsItsOwnError) {
    TCapturePrinter printer;
    TScriptedSockets sockets;
    FWindow.PrinterPage = TPrinterPage::IpPrinter;
    FWindow.Address = "127.0.0.1:" + std::to_string(printer.Port());
    FWindow.FileName = FDir.Write("a.prn", PatternBytes(3000));
    sockets.FailCloseWith = 10038;
    const std::string closeError = "Error Close 127.0.0.1. Socket operation on non-socket (10038)";
    EXPECT_EQ(MessageOfRun(FWindow), closeError); // after a job that went well
    sockets.FailCloseWith = 10038;
    FWindow.OnProcessMessages = [&] { FWindow.Cancel = true; };
    FWindow.Answers = {true};
    EXPECT_EQ(MessageOfRun(FWindow), "Canceled by user"); // aborted: nothing else is raised
    EXPECT_FALSE(FWindow.Busy);
    EXPECT_EQ(sockets.Closes, 2);
}

TEST_F(PrintRunTest, AddressWithoutHostOrWithAPortOutOfRangeIsRefusedBeforeConnecting) {
    const struct {
        const char* Address;
        const char* Message;
    } cases[] = {{"", "The network printer's address is missing"},
                 {":9100", "The network printer's address is missing"},
                 {"127.0.0.1:75535", "'75535' is not a valid port number (1 to 65535)"},
                 {"127.0.0.1:0", "'0' is not a valid port number (1 to 65535)"}};
    TScriptedSockets sockets;
    FWindow.PrinterPage = TPrinterPage::IpPrinter;
    FWindow.FileName = FDir.Write("a.prn", "abc");
    for (const auto& c : cases) {
        sockets.FailSocketWith = WSAEACCES; // should a socket be made, it connects nowhere
        FWindow.Address = c.Address;
        EXPECT_EQ(MessageOfRun(FWindow), c.Message) << c.Address;
        EXPECT_FALSE(FWindow.Busy) << c.Address;
    }
    EXPECT_EQ(sockets.Sockets, 0);
}

} // namespace

namespace {

// A destination whose Open or Close fails the way a wait the user gave up does.
class TGivenUpDestination : public TRecordingDestination {
public:
    TGivenUpDestination(TFakeJobWindow& window, bool inOpen) : FWindow(window), FInOpen(inOpen) {}
    bool Open() override {
        if (FInOpen)
            GiveUp();
        return TRecordingDestination::Open();
    }
    void Close() override {
        if (!FInOpen)
            GiveUp();
        TRecordingDestination::Close();
    }

private:
    void GiveUp() {
        FWindow.Cancel = FWindow.Busy; // Cancel pressed while the run waited here
        throw EPrinterError("Error Open Office. Operation canceled (995)");
    }
    TFakeJobWindow& FWindow;
    bool FInOpen;
};

TEST_F(PrintRunTest, WaitGivenUpInOpenOrCloseIsTheUsersCancel) {
    FWindow.JobPage = TJobPage::InvokeMacro;
    FWindow.Macro = "1";
    for (const bool inOpen : {true, false}) {
        auto destination = std::make_unique<TGivenUpDestination>(FWindow, inOpen);
        EXPECT_EQ(MessageOf([&] { RunPrintJob(FWindow, std::move(destination)); }),
                  "Canceled by user")
            << inOpen;
        EXPECT_FALSE(FWindow.Busy);
    }
}

// The file to print is the parallel device itself, by its own name or another one: opening
// the device would empty the file. Nothing is opened; the message names both.
TEST_F(PrintRunTest, FileThatIsTheDeviceItselfIsRefusedBeforeTheDeviceOpens) {
    const std::string file = FDir.Write("job.prn", PatternBytes(70000));
    const std::string hard = FDir.Path("hard-link");
    const std::string soft = FDir.Path("symbolic-link");
    ASSERT_EQ(::link(file.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), soft.c_str()), 0);
    FWindow.PrinterPage = TPrinterPage::LptPrinter;
    FWindow.Lpt = 0;
    FWindow.FileName = file;
    for (const std::string& device : {file, hard, soft}) {
        const TScopedEnv lpt1("KESTROLYN_DEVICE_LPT1", device);
        TScriptedDevices devices;
        std::string expected = "Cannot send " + file;
        expected += " to LPT1 (" + device;
        expected += "): the file is that device itself, and opening it would empty the file";
        EXPECT_EQ(MessageOfRun(FWindow), expected);
        EXPECT_EQ(devices.Opens, 0);
        EXPECT_EQ(ReadWholeFile(file), PatternBytes(70000));
        EXPECT_FALSE(FWindow.Busy);
    }
}

// A FIFO as LPT1 whose reader never reads: the bytes sit in the pipe, so the run ends in an
// error, not in success; a Cancel during that wait is the user's cancel.
TEST_F(PrintRunTest, DeviceThatNeverTakesTheBytesIsNoSuccess) {
    TFifoReader fifo(FDir.Path("lpt1"));
    ASSERT_TRUE(fifo.IsOpen());
    const TScopedEnv lpt1("KESTROLYN_DEVICE_LPT1", fifo.Path());
    FWindow.PrinterPage = TPrinterPage::LptPrinter;
    FWindow.Lpt = 0;
    FWindow.FileName = FDir.Write("job.prn", PatternBytes(3000));
    for (const bool cancel : {false, true}) {
        TScriptedDevices devices;
        devices.ShortWriteTimeout = cancel ? 300000 : 50;
        FWindow.Answers = {cancel}; // the cancel is confirmed when asked
        int calls = 0;
        TScopedWaitHook hook([&] {
            FWindow.Cancel = cancel && ++calls == 3; // Cancel pressed during the wait
            return FWindow.Cancel ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
        });
        EXPECT_EQ(MessageOfRun(FWindow),
                  cancel ? "Canceled by user"
                         : "Error close LPT1. The printer did not take every byte written: " +
                               SysErrorMessage(ERROR_TIMEOUT));
        EXPECT_EQ(devices.Flushes, 1);
        EXPECT_EQ(fifo.Drain(), PatternBytes(3000));
        EXPECT_FALSE(FWindow.Busy);
    }
}

// A printer out of paper holds the job up: the user is asked, No goes on waiting, and Yes
// ends the job with a message that says what the printer reported.
TEST_F(PrintRunTest, CancelWhileThePrinterIsOutOfPaperSaysSo) {
    TFifoReader fifo(FDir.Path("lpt1"));
    ASSERT_TRUE(fifo.IsOpen());
    const TScopedEnv lpt1("KESTROLYN_DEVICE_LPT1", fifo.Path());
    FWindow.PrinterPage = TPrinterPage::LptPrinter;
    FWindow.Lpt = 0;
    FWindow.FileName = FDir.Write("job.prn", PatternBytes(3000));
    TScriptedDevices devices;
    devices.NotReadyWith = ERROR_OUT_OF_PAPER;
    devices.NotReadyWrites = -1;
    int calls = 0;
    TScopedWaitHook hook([&] {
        ++calls;
        if (calls == 3 || calls == 6)
            FWindow.Cancel = true; // Cancel pressed during the wait
        return FWindow.Cancel ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
    });
    FWindow.Answers = {false, true};
    EXPECT_EQ(MessageOfRun(FWindow), "Canceled by user (LPT1: The printer is out of paper)");
    EXPECT_EQ(FWindow.Questions, 2);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(fifo.Drain(), "");
    EXPECT_FALSE(FWindow.Busy);
}

} // namespace
