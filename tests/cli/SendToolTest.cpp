// kestrolyn-send as a user or a script runs it: a separate process, its exit status, its
// standard output and error, and what the printers received.
#include "CapturePrinter.h"
#include "Version.h"
#include "jobs/MacroJob.h"
#include "support/ChildProcess.h"
#include "support/FakeUsbPrinters.h"
#include "support/FullAcceptQueue.h"
#include "support/PrivateCupsd.h"
#include "support/SendProgram.h"
#include "support/TempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;

TEST(SendTool, FilesArriveUnchangedOneJobEachInOrder) {
    TTempDir dir;
    TCapturePrinter printer;
    const std::string a = dir.Write("a.prn", PatternBytes(70000, 1));
    const std::string b = dir.Write("b.prn", PatternBytes(1025, 2));
    const TProgramRun run = RunSend({LoopbackAt(printer), a, b});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, ""); // not a terminal: no progress
    EXPECT_EQ(run.Out, "");
    ASSERT_TRUE(printer.WaitForJobs(2));
    EXPECT_EQ(printer.Job(0), ReadWholeFile(a));
    EXPECT_EQ(printer.Job(1), ReadWholeFile(b));
    EXPECT_EQ(printer.ConnectionCount(), 2u);
}

TEST(SendTool, MacroInvocationArrivesByteForByte) {
    const struct {
        std::string Text;
        int32_t Number;
    } cases[] = {{"5", 5}, {"$1F", 31}, {"-1", -1}, {"0xFFFFFFFF", -1}};
    for (const auto& c : cases) {
        TCapturePrinter printer;
        const TProgramRun run = RunSend({"--macro", c.Text, LoopbackAt(printer)});
        EXPECT_EQ(run.Status, 0) << c.Text << ": " << run.Err;
        ASSERT_TRUE(printer.WaitForJobs(1)) << c.Text;
        EXPECT_EQ(printer.Job(0), MacroInvocation(c.Number)) << c.Text;
    }
    TCapturePrinter printer;
    ASSERT_EQ(RunSend({"-m5", LoopbackAt(printer)}).Status, 0);
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Job(0), "\x1b%-12345X@PJL ENTER LANGUAGE = PCL\n\x1b"
                              "E\x1b&f5y2X\x1b"
                              "E\x1b%-12345X");
}

TEST(SendTool, DevicesTakeTheBytesByTheirNames) {
    TTempDir dir;
    const std::string data = PatternBytes(5000, 3);
    const std::string file = dir.Write("a.prn", data);
    // A regular file stands for the device: LPT1 by the environment, or a path named directly.
    const std::string lpt = dir.Write("lpt1", "");
    const TProgramRun viaName = RunSend(
        {"lpt1", file}, {"KESTROLYN_DEVICE_LPT1=" + lpt, "KESTROLYN_DEVICE_LPT2=/nonexistent"});
    EXPECT_EQ(viaName.Status, 0) << viaName.Err;
    EXPECT_EQ(ReadWholeFile(lpt), data);
    const std::string device = dir.Write("device", "");
    const TProgramRun viaPath = RunSend({"--macro", "9", "file:" + device});
    EXPECT_EQ(viaPath.Status, 0) << viaPath.Err;
    EXPECT_EQ(ReadWholeFile(device), MacroInvocation(9));
}

TEST(SendTool, ExistingRegularFileAsDestinationIsRefusedUnlessWrittenAsFile) {
    TTempDir dir;
    const std::string b = PatternBytes(3000, 2);
    // No scheduler, so no default printer to take the two FILEs instead.
    const std::string scheduler = dir.Path("no-scheduler.sock");
    const struct {
        std::string Destination; // $ stands for the path of c.prn
        bool StandardInput;      // the second operand: standard input rather than b.prn
        int Status;
        std::string Err;
        bool Overwritten;
    } cases[] = {
        // A later operand that is no regular file keeps the first one a DESTINATION.
        {"$", true, 2,
         "kestrolyn-send: DESTINATION '$' is an existing file, not a printer (to write into it, "
         "give it as 'file:$')\nTry 'kestrolyn-send --help' for more information.\n",
         false},
        // Two FILEs go to the default printer, which a scheduler out of reach cannot name.
        {"$", false, 4,
         "kestrolyn-send: Error GetDefaultPrinter. The print scheduler cannot be reached at " +
             scheduler + " (1722)\n",
         false},
        {"file:$", false, 0, "", true},
        {"/dev/null", false, 0, "", false}, // a character device stays a device
    };
    for (const auto& c : cases) {
        const std::string cPath = dir.Write("c.prn", PatternBytes(5000, 1));
        const std::string bPath = dir.Write("b.prn", b);
        const auto withPath = [&cPath](std::string text) {
            for (size_t at; (at = text.find('$')) != std::string::npos;)
                text.replace(at, 1, cPath);
            return text;
        };
        const TProgramRun run = RunSend({withPath(c.Destination), c.StandardInput ? "-" : bPath},
                                        {"CUPS_SERVER=" + scheduler, "HOME=" + dir.Path("home")});
        EXPECT_EQ(run.Status, c.Status) << c.Destination << ": " << run.Err;
        EXPECT_EQ(run.Err, withPath(c.Err)) << c.Destination;
        EXPECT_TRUE(ReadWholeFile(cPath) == (c.Overwritten ? b : PatternBytes(5000, 1)))
            << c.Destination;
        EXPECT_TRUE(ReadWholeFile(bPath) == b) << c.Destination;
    }
}

// The file to print is the device LPT1 leads to: refused before the device opens, so the
// file is left whole.
TEST(SendTool, FileThatIsTheDeviceItselfIsRefused) {
    TTempDir dir;
    const std::string file = dir.Write("a.prn", PatternBytes(70000, 4));
    const TProgramRun run = RunSend({"LPT1", file}, {"KESTROLYN_DEVICE_LPT1=" + file});
    EXPECT_EQ(run.Status, 4);
    EXPECT_EQ(run.Err, "kestrolyn-send: Cannot send " + file + " to LPT1 (" + file +
                           "): the file is that device itself, and opening it would empty the "
                           "file.\n");
    EXPECT_EQ(ReadWholeFile(file), PatternBytes(70000, 4));
}

TEST(SendTool, EachClassOfFailureHasItsExitStatusAndTheWindowsText) {
    TTempDir dir;
    const std::string file = dir.Write("a.prn", "data");
    TCapturePrinter closed;
    const std::string closedPort = LoopbackAt(closed);
    closed.Stop(); // nothing listens there any more
    const struct {
        Args Arguments;
        int Status;
        std::string Err;
    } cases[] = {
        {{}, 2, "kestrolyn-send: missing DESTINATION\n"},
        {{"--bogus", "LPT1", file}, 2, "kestrolyn-send: unknown option '--bogus'\n"},
        {{"--macro", "abc", "LPT1"}, 2, "kestrolyn-send: 'abc' is not a valid integer value\n"},
        {{"IP:127.0.0.1:75535", file},
         2,
         "kestrolyn-send: '75535' is not a valid port number (1 to 65535)\n"},
        {{closedPort, dir.Path("missing.prn")},
         3,
         "kestrolyn-send: " + dir.Path("missing.prn") + ": File not found.\n"},
        // The printer as typed, port and all, before the window's text.
        {{closedPort, file},
         4,
         "kestrolyn-send: " + closedPort +
             ": Error Open 5 127.0.0.1. Connection refused (10061)\n"},
        {{"--macro", "5", "ip" + closedPort.substr(2)},
         4,
         "kestrolyn-send: ip" + closedPort.substr(2) +
             ": Error Open 5 127.0.0.1. Connection refused (10061)\n"},
        {{dir.Path("no-such-device"), file},
         4,
         "kestrolyn-send: Error open " + dir.Path("no-such-device") + ". "},
    };
    for (const auto& c : cases) {
        const TProgramRun run = RunSend(c.Arguments);
        const std::string line = ::testing::PrintToString(c.Arguments);
        EXPECT_EQ(run.Status, c.Status) << line << ": " << run.Err;
        EXPECT_EQ(run.Out, "") << line;
        if (c.Status == 2) // usage errors say where to look next
            EXPECT_EQ(run.Err, c.Err + "Try 'kestrolyn-send --help' for more information.\n");
        else if (c.Err.back() == '\n')
            EXPECT_EQ(run.Err, c.Err) << line;
        else // the rest is the system's wording
            EXPECT_EQ(run.Err.rfind(c.Err, 0), 0u) << line << ": " << run.Err;
    }
}

TEST(SendTool, EveryFileIsCheckedBeforeTheFirstJob) {
    TTempDir dir;
    TCapturePrinter printer;
    const std::string a = dir.Write("a.prn", PatternBytes(3000, 1));
    const std::string c = dir.Write("c.prn", PatternBytes(3000, 2));
    const TProgramRun run = RunSend({LoopbackAt(printer), a, c, dir.Path("b.prn")});
    EXPECT_EQ(run.Status, 3);
    EXPECT_EQ(run.Err, "kestrolyn-send: " + dir.Path("b.prn") + ": File not found.\n");
    // Nothing of the batch went out: the typo is found before a's job.
    EXPECT_FALSE(printer.WaitForConnections(1, std::chrono::milliseconds(300)));
}

TEST(SendTool, FirstFailureStopsTheFilesAfterItAndSaysHowFarTheBatchCame) {
    TTempDir dir;
    TCaptureOptions options;
    options.EveryConnection = {TCaptureEnd::Reset, 10000}; // takes small jobs whole
    TCapturePrinter printer(options);
    const std::string a = dir.Write("a.prn", PatternBytes(3000, 1));
    const std::string b = dir.Write("b.prn", PatternBytes(300000, 2));
    const std::string c = dir.Write("c.prn", PatternBytes(3000, 3));
    const TProgramRun run = RunSend({LoopbackAt(printer), a, b, c});
    EXPECT_EQ(run.Status, 4);
    const std::string summary = "kestrolyn-send: 1 of 3 files delivered; stopped at " + b + ".\n";
    ASSERT_GE(run.Err.size(), summary.size()) << run.Err;
    EXPECT_EQ(run.Err.substr(run.Err.size() - summary.size()), summary) << run.Err;
    // the printer's error
    EXPECT_EQ(run.Err.rfind("kestrolyn-send: " + LoopbackAt(printer) + ": Error ", 0), 0u)
        << run.Err;
    ASSERT_TRUE(printer.WaitForJobs(2));
    EXPECT_EQ(printer.Job(0), ReadWholeFile(a));
    // c's run never starts.
    EXPECT_FALSE(printer.WaitForConnections(3, std::chrono::milliseconds(300)));
}

// Writes all of data to a descriptor, or fails.
bool WriteAll(int fd, const std::string& data) {
    for (size_t at = 0; at < data.size();) {
        const ssize_t n = ::write(fd, data.data() + at, data.size() - at);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// Waits, bounded, until the reader has taken everything from the pipe.
bool PipeDrained(int fd) {
    int left = -1;
    for (int i = 0; i < 2000 && (::ioctl(fd, FIONREAD, &left) != 0 || left > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return left == 0;
}

TEST(SendTool, StandardInputIsReadToItsEndWhileItsWriterPauses) {
    TTempDir dir;
    TCapturePrinter printer;
    const std::string a = dir.Write("a.prn", PatternBytes(3000, 1));
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    TChildProcess send({KESTROLYN_SEND_BINARY, LoopbackAt(printer), a, "-"}, {}, {{pipe[0], 0}});
    ::close(pipe[0]);
    // Each piece comes only once the sender has read the one before and found the pipe empty,
    // its writer still there: a pause, not the end.
    const std::string data = PatternBytes(150000, 7);
    for (size_t at = 0; at < data.size(); at += 30000) {
        ASSERT_TRUE(WriteAll(pipe[1], data.substr(at, 30000)));
        ASSERT_TRUE(PipeDrained(pipe[1])) << at << ": " << send.Err();
    }
    ::close(pipe[1]);
    EXPECT_EQ(send.Wait(), 0) << send.Err();
    EXPECT_EQ(send.Err(), "");
    ASSERT_TRUE(printer.WaitForJobs(2));
    EXPECT_EQ(printer.Job(0), ReadWholeFile(a));
    EXPECT_EQ(printer.Job(1), data);
}

TEST(SendTool, ErrorsNameStandardInputAsSuch) {
    TTempDir dir;
    const std::string a = dir.Write("a.prn", "data");
    TCapturePrinter closed;
    const std::string closedPort = LoopbackAt(closed);
    closed.Stop();
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    TChildProcess send({KESTROLYN_SEND_BINARY, closedPort, "-", a}, {}, {{pipe[0], 0}});
    ::close(pipe[0]);
    ASSERT_TRUE(WriteAll(pipe[1], "data"));
    ::close(pipe[1]);
    EXPECT_EQ(send.Wait(), 4);
    const std::string err = send.Err();
    const std::string summary =
        "kestrolyn-send: 0 of 2 files delivered; stopped at standard input.\n";
    ASSERT_GE(err.size(), summary.size()) << err;
    EXPECT_EQ(err.substr(err.size() - summary.size()), summary) << err;
}

// A pseudo-terminal of the test's own, as wide as a small window.
class TSizedTerminal {
public:
    explicit TSizedTerminal(unsigned short columns) {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
            return;
        FSlave = ::open(::ptsname(FMaster), O_RDWR | O_NOCTTY | O_CLOEXEC);
        const winsize size{24, columns, 0, 0};
        ::ioctl(FMaster, TIOCSWINSZ, &size);
    }
    TSizedTerminal(const TSizedTerminal&) = delete;
    TSizedTerminal& operator=(const TSizedTerminal&) = delete;
    ~TSizedTerminal() {
        CloseSlave();
        if (FReader.joinable())
            FReader.join();
        if (FMaster >= 0)
            ::close(FMaster);
    }

    bool Open() const { return FMaster >= 0 && FSlave >= 0; }
    int Slave() const { return FSlave; }
    // Once the child has its copy: reading ends when the child's side closes too.
    void StartReading() {
        CloseSlave();
        FReader = std::thread([this] {
            char buffer[4096];
            // Bounded: the child's end ends it (EIO); the child is bounded by its Wait.
            for (ssize_t n; (n = ::read(FMaster, buffer, sizeof buffer)) > 0;)
                FText.append(buffer, static_cast<size_t>(n));
        });
    }
    std::string Text() {
        if (FReader.joinable())
            FReader.join();
        return FText;
    }

private:
    void CloseSlave() {
        if (FSlave >= 0)
            ::close(FSlave);
        FSlave = -1;
    }

    int FMaster = -1, FSlave = -1;
    std::thread FReader;
    std::string FText;
};

// At 40 columns every state of the line fits in 39, so it never wraps and scrolls; at the end
// it is erased. A file shows its size; standard input its running count.
TEST(SendTool, ProgressFitsANarrowTerminalAndIsErasedAtTheEnd) {
    TTempDir dir;
    const std::string file =
        dir.Write("a-file-with-a-rather-long-name.prn", PatternBytes(400000, 2));
    for (const bool fromPipe : {false, true}) {
        TCapturePrinter printer;
        TSizedTerminal terminal(40);
        ASSERT_TRUE(terminal.Open());
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        TChildProcess send({KESTROLYN_SEND_BINARY, LoopbackAt(printer), fromPipe ? "-" : file}, {},
                           {{pipe[0], 0}, {terminal.Slave(), 2}});
        ::close(pipe[0]);
        terminal.StartReading();
        // Within the pipe's capacity: written at once, whether the sender reads or not.
        ASSERT_TRUE(WriteAll(pipe[1], fromPipe ? PatternBytes(60000, 3) : std::string()));
        ::close(pipe[1]);
        EXPECT_EQ(send.Wait(), 0) << fromPipe;
        const std::string text = terminal.Text();
        ASSERT_FALSE(text.empty()) << fromPipe;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        std::vector<std::string> states;
        std::stringstream lines(text);
        for (std::string state; std::getline(lines, state, '\r');)
            states.push_back(state);
        ASSERT_GE(states.size(), 3u) << text;
        for (const std::string& state : states)
            EXPECT_LE(state.size(), 39u) << state;
        // The last thing written blanks the line and goes back to its start.
        EXPECT_EQ(text.back(), '\r');
        EXPECT_EQ(states.back().find_first_not_of(' '), std::string::npos) << states.back();
        const std::string& shown = states[states.size() - 2];
        if (fromPipe) {
            EXPECT_EQ(shown.rfind("standard input  ", 0), 0u) << shown;
            EXPECT_EQ(text.find('%'), std::string::npos)
                << text; // no percentage of an unknown size
        } else {
            EXPECT_NE(shown.find(" of 390.6 KiB  "), std::string::npos) << shown;
            EXPECT_NE(shown.find('%'), std::string::npos) << shown;
        }
    }
}

TEST(SendTool, InterruptEndsTheJobLikeCancel) {
    TTempDir dir;
    const size_t fileSize = size_t(32) << 20;
    const std::string file = dir.Write("big.prn", std::string(fileSize, 'x'));
    const size_t macroSize = MacroInvocation(5).size();
    // The signal comes while the printer cannot have taken everything: it reads slowly, or not
    // at all, so the sender waits in a write or, after the macro's one write, for delivery.
    const struct {
        const char* Name;
        bool Paused;
        bool Macro;
    } cases[] = {{"slow printer, file", false, false},
                 {"paused printer, file", true, false},
                 {"paused printer, macro", true, true}};
    for (const auto& c : cases) {
        TCaptureOptions options;
        options.SlowReadMs = 10;
        options.SlowReadBytes = 4096;
        options.KeepBytes = false;
        TCapturePrinter printer(options);
        printer.SetPaused(c.Paused);
        TChildProcess send(c.Macro ? Args{KESTROLYN_SEND_BINARY, "-m5", LoopbackAt(printer)}
                                   : Args{KESTROLYN_SEND_BINARY, LoopbackAt(printer), file});
        for (int i = 0; i < 2000 && printer.ConnectionCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(printer.ConnectionCount(), 1u) << c.Name << ": " << send.Err();
        send.Signal(SIGINT);
        EXPECT_EQ(send.Wait(std::chrono::seconds(30)), 5) << c.Name << ": " << send.Err();
        EXPECT_EQ(send.Err(), "kestrolyn-send: Canceled by user.\n") << c.Name;
        printer.Stop();
        ASSERT_EQ(printer.JobCount(), 1u) << c.Name;
        EXPECT_LT(printer.JobSize(0), c.Macro ? macroSize : fileSize) << c.Name;
    }
}

// Whether a connect to this loopback port waits for the listener's answer (SYN-SENT), as the
// system's table of TCP sockets shows it.
bool ConnectWaitingTo(uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    char remote[16] = {};
    std::snprintf(remote, sizeof remote, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state;
        fields >> slot >> local >> peer >> state;
        if (state == "02" && peer.size() > 5 && peer.substr(peer.size() - 5) == remote)
            return true;
    }
    return false;
}

TEST(SendTool, InterruptWhileAMacroWaitsToConnectEndsLikeCancel) {
    TCaptureOptions options;
    options.AcceptQueue = 0;
    options.Accepting = false;
    TCapturePrinter printer(options);
    TFullAcceptQueue queue(printer.Port());
    ASSERT_TRUE(queue.Full());
    TChildProcess send({KESTROLYN_SEND_BINARY, "-m5", LoopbackAt(printer)});
    bool waiting = false;
    for (int i = 0; i < 2000 && !waiting; ++i) {
        waiting = ConnectWaitingTo(printer.Port());
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(waiting) << send.Err();
    send.Signal(SIGINT);
    EXPECT_EQ(send.Wait(std::chrono::seconds(30)), 5) << send.Err();
    EXPECT_EQ(send.Err(), "kestrolyn-send: Canceled by user.\n");
    EXPECT_EQ(printer.ConnectionCount(), 0u);
}

TEST(SendTool, HelpDocumentsEveryOptionAndExitStatus) {
    const TProgramRun run = RunSend({"--help"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    for (const char* text : {"--macro", "-m,", "--list-printers", "-l,", "--quiet", "-q,", "--help",
                             "-h,", "--version", "-V,", "  --  ", "IP:HOST[:PORT]", "LPT1",
                             "spooler:NAME", "DEVICE", "file:PATH"})
        EXPECT_NE(run.Out.find(text), std::string::npos) << text;
    for (const char* status : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  ", "  5  "})
        EXPECT_NE(run.Out.find(std::string("\n") + status), std::string::npos) << status;
    // Every option the help names is one the program takes.
    for (const Args& accepted : {Args{"-h"}, Args{"-V"}, Args{"--version"}})
        EXPECT_EQ(RunSend(accepted).Status, 0) << accepted.front();
}

TEST(SendTool, VersionIsTheProjectsVersion) {
    const TProgramRun run = RunSend({"--version"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, std::string("kestrolyn-send (Kestrolyn) ") + KestrolynVersion + "\n");
}

// A report that could not be written is an error that says so, whether standard output is full
// or closed: the JSON lines, the status, the help. With standard output closed, nothing meant
// for it goes anywhere else (the printer gets the job's bytes alone).
TEST(SendTool, AReportThatCannotBeWrittenIsAnError) {
    TTempDir dir;
    const std::string file = dir.Write("a.prn", "data");
    const struct {
        const char* Redirect;
        const char* Said;
    } outputs[] = {{">/dev/full", "the report could not be written to standard output"},
                   {">&-", "the report could not be written to standard output: it is closed"}};
    for (const auto& output : outputs) {
        TCapturePrinter printer;
        const std::vector<std::vector<std::string>> runs = {
            {"--json", LoopbackAt(printer), file}, {"--help"}, {"--version"}};
        for (const std::vector<std::string>& arguments : runs) {
            std::vector<std::string> shell = {"/bin/sh", "-c",
                                              std::string("exec \"$0\" \"$@\" ") + output.Redirect,
                                              KESTROLYN_SEND_BINARY};
            shell.insert(shell.end(), arguments.begin(), arguments.end());
            const TProgramRun run = RunToEnd(shell);
            const std::string label = std::string(output.Redirect) + " " + arguments.front();
            EXPECT_EQ(run.Status, 1) << label << ": " << run.Err;
            EXPECT_NE(run.Err.find("kestrolyn-send: " + std::string(output.Said)),
                      std::string::npos)
                << label << ": " << run.Err;
        }
        ASSERT_TRUE(printer.WaitForJobs(1));
        EXPECT_EQ(printer.Job(0), "data") << output.Redirect;
    }
}

TEST(SendTool, AListFromASchedulerThatCannotBeReachedIsAnError) {
    TTempDir dir;
    const std::string socket = dir.Path("no-cupsd.sock");
    const TProgramRun list = RunSend({"--list-printers"}, {"CUPS_SERVER=" + socket});
    EXPECT_EQ(list.Status, 4);
    EXPECT_EQ(list.Out, "");
    EXPECT_EQ(list.Err, "kestrolyn-send: Error listing printers. The print scheduler cannot be "
                        "reached at " +
                            socket + " (1722)\n");
}

// A job to a network printer never loads the spooler's library, though the run gives the
// spooler its password prompt.
TEST(SendTool, NetworkJobLoadsNoSpoolerLibrary) {
    TCapturePrinter printer;
    const TProgramRun run = RunSend({"--macro", "5", LoopbackAt(printer)}, {"LD_DEBUG=files"});
    EXPECT_EQ(run.Status, 0);
    ASSERT_TRUE(printer.WaitForJobs(1));
    // The dynamic loader reports every object it loads.
    ASSERT_NE(run.Err.find("libstdc++"), std::string::npos) << run.Err.substr(0, 2000);
    EXPECT_EQ(run.Err.find("libcups"), std::string::npos);
    EXPECT_EQ(run.Err.find("kestrolyn-cups"), std::string::npos);
}

// Installed without its spooler module, the program says so wherever the spooler is used; with
// the module in its place beside the program's folder, the module is what answers.
TEST(SendTool, InstalledProgramFindsItsSpoolerModuleOrNamesItsAbsence) {
    namespace fs = std::filesystem;
    TTempDir dir;
    fs::create_directories(dir.Path("bin"));
    const std::string program = dir.Path("bin/kestrolyn-send");
    fs::copy_file(KESTROLYN_SEND_BINARY, program);
    const fs::path module = fs::path(dir.Path("bin")) / KESTROLYN_SPOOLER_MODULE_FROM_PROGRAM;
    const std::string named = "The spooler module " + module.lexically_normal().string();
    const std::vector<std::string> env{"CUPS_SERVER=" + dir.Path("no-cupsd.sock")};
    const TProgramRun list = RunToEnd({program, "--list-printers"}, env);
    EXPECT_EQ(list.Status, 4);
    EXPECT_EQ(list.Out, "");
    EXPECT_NE(
        list.Err.find("kestrolyn-send: Error listing printers. " + named + " cannot be loaded: "),
        std::string::npos)
        << list.Err;
    EXPECT_NE(list.Err.find(" (126)\n"), std::string::npos) << list.Err;
    const TProgramRun send = RunToEnd({program, "--macro", "5", "spooler:Office"}, env);
    EXPECT_EQ(send.Status, 4);
    EXPECT_NE(send.Err.find("kestrolyn-send: Error Open Office. " + named), std::string::npos)
        << send.Err;

    fs::create_directories(module.parent_path());
    fs::copy_file(KESTROLYN_BUILT_SPOOLER_MODULE, module);
    const TProgramRun found = RunToEnd({program, "--list-printers"}, env);
    EXPECT_EQ(found.Status, 4);
    EXPECT_NE(found.Err.find("The print scheduler cannot be reached"), std::string::npos)
        << found.Err;
}

TEST(SendTool, ListsTheSpoolersPrintersAndSendsThroughOne) {
    TPrivateCupsd cupsd;
    REQUIRE_CUPSD(cupsd);
    TCapturePrinter printer;
    ASSERT_TRUE(cupsd.AddRawQueue("Office", printer.Port()));
    ASSERT_TRUE(cupsd.AddRawQueue("Lab", printer.Port()));
    const std::vector<std::string> env{"CUPS_SERVER=" + cupsd.Socket()};
    TFakeUsbPrinters usb; // none plugged in, whatever this machine has
    for (const char* option : {"--list-printers", "-l"}) {
        const TProgramRun list = RunSend({option}, env);
        EXPECT_EQ(list.Status, 0) << list.Err;
        EXPECT_EQ(list.Out, "Lab\nOffice\n");
    }
    // The USB printers plugged in follow the spooler's, as the destinations that reach them.
    usb.Add(0, "MFG:HP;MDL:LaserJet 4000;CMD:PJL,PCL;SN:CN123;");
    const TProgramRun withUsb = RunSend({"-l"}, env);
    EXPECT_EQ(withUsb.Out, "Lab\nOffice\nusb:HP/LaserJet%204000?serial=CN123\n") << withUsb.Err;

    const TProgramRun unknown = RunSend({"--macro", "5", "spooler:Nowhere"}, env);
    EXPECT_EQ(unknown.Status, 4);
    EXPECT_EQ(unknown.Err, "kestrolyn-send: Error Open Nowhere. The printer or class does not "
                           "exist (1801)\n");

    TTempDir dir;
    const std::string file = dir.Write("a.prn", PatternBytes(20000, 5));
    const TProgramRun sent = RunSend({"spooler:Office", file}, env);
    EXPECT_EQ(sent.Status, 0) << sent.Err;
    ASSERT_TRUE(printer.WaitForJobs(1, std::chrono::seconds(60)));
    EXPECT_EQ(printer.Job(0), ReadWholeFile(file));
}

} // namespace
