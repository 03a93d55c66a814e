// kestrolyn-send asking a printer in PJL: its state before the job (--status, --check) and the
// job's end after it (--confirm), against capture printers on loopback and a terminal line.
#include "CapturePrinter.h"
#include "support/ChildProcess.h"
#include "support/SendProgram.h"
#include "support/TempDir.h"
#include "support/TestDevices.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

using Args = std::vector<std::string>;

const std::string Uel = "\x1b%-12345X";
const std::string Question = Uel + "@PJL\r\n@PJL INFO ID\r\n@PJL INFO STATUS\r\n" + Uel;
// Short bounds, so that a printer that never answers ends a test quickly.
const std::string QuickAnswers = "KESTROLYN_PJL_WAIT_MS=300";

TProgramRun SendQuickly(const Args& arguments) {
    return RunSend(arguments, {QuickAnswers});
}

TCaptureOptions AnsweringPjl(const std::string& state) {
    TCaptureOptions options;
    SetPjlState(options.Pjl, state);
    return options;
}

// A job's bytes inside the PJL job of that name, the echo of the name just before its end.
std::string Wrapped(const std::string& name, const std::string& bytes) {
    return Uel + "@PJL USTATUS JOB=ON\r\n@PJL JOB NAME=\"" + name + "\"\r\n" + Uel + bytes + Uel +
           "@PJL ECHO " + name + "\r\n@PJL EOJ NAME=\"" + name + "\"\r\n" + Uel;
}

// The job name the wrapper gave, read from what the printer received.
std::string JobNameIn(const std::string& received) {
    const size_t open = received.find("@PJL JOB NAME=\"");
    if (open == std::string::npos)
        return {};
    const size_t start = open + 15;
    return received.substr(start, received.find('"', start) - start);
}

// Reads want bytes from a device's other end, however late the program starts writing
// (bounded: each round waits at most a moment).
template <typename TOtherEnd> std::string ReceivedAll(TOtherEnd& end, size_t want) {
    std::string received;
    for (int round = 0; round < 400 && received.size() < want; ++round)
        received += end.Received(want - received.size());
    return received;
}

// Data that holds what a PJL reader could take for its own: UELs, line ends, form feeds.
std::string TrickyBytes() {
    return Uel + "@PJL ENTER LANGUAGE=PCL\r\n\x1b" + "E\f\n\r" + PatternBytes(3000, 7) + Uel;
}

TEST(SendPjl, WithoutTheNewOptionsTheBytesAreTodaysAndWithConfirmTheyAreWrapped) {
    TTempDir dir;
    const std::string data = TrickyBytes();
    const std::string file = dir.Write("a.prn", data);
    TCaptureOptions options = AnsweringPjl("ready");
    options.Pjl.Pages = 3;
    TCapturePrinter printer(options);
    const TProgramRun plain = SendQuickly({LoopbackAt(printer), file});
    EXPECT_EQ(plain.Status, 0) << plain.Err;
    EXPECT_EQ(plain.Err, "");
    const TProgramRun confirmed = SendQuickly({"--confirm", LoopbackAt(printer), file});
    EXPECT_EQ(confirmed.Status, 0) << confirmed.Err;
    EXPECT_EQ(confirmed.Err, "kestrolyn-send: printed, 3 pages.\n");
    EXPECT_EQ(confirmed.Out, "");
    ASSERT_TRUE(printer.WaitForJobs(2));
    EXPECT_TRUE(printer.Job(0) == data);
    const std::string name = JobNameIn(printer.Job(1));
    EXPECT_EQ(name.rfind("KESTROLYN ", 0), 0u) << name;
    EXPECT_TRUE(printer.Job(1) == Wrapped(name, data));
}

// The END comes late, after other jobs' answers; the one of this job's name is taken.
TEST(SendPjl, ConfirmWaitsForThisJobsEndAndReportsItsResult) {
    const struct {
        const char* Result;
        int Pages;
        int Status;
        std::string Err;
    } cases[] = {
        {"", 1, 0, "kestrolyn-send: printed, 1 page.\n"},
        {"OK", 12, 0, "kestrolyn-send: printed, 12 pages.\n"},
        {"CANCELED", 0, 4, ": the printer ended the job with CANCELED.\n"},
    };
    for (const auto& c : cases) {
        TCaptureOptions options = AnsweringPjl("ready");
        options.Pjl.Pages = c.Pages;
        options.Pjl.Result = c.Result;
        options.Pjl.EndDelay = std::chrono::milliseconds(300);
        TCapturePrinter printer(options);
        const TProgramRun run = SendQuickly({"--confirm", "--macro", "7", LoopbackAt(printer)});
        EXPECT_EQ(run.Status, c.Status) << c.Result << ": " << run.Err;
        EXPECT_NE(run.Err.find(c.Err), std::string::npos) << c.Result << ": " << run.Err;
    }
}

// Never an error that would make a script send the job again: every byte was taken.
TEST(SendPjl, APrinterThatDoesNotConfirmLeavesTheJobDeliveredNotConfirmed) {
    TTempDir dir;
    const std::string file = dir.Write("a.prn", PatternBytes(5000, 2));
    TCaptureOptions closing = AnsweringPjl("ready");
    closing.Pjl.CloseBeforeEnd = true;
    for (const TCaptureOptions& options : {TCaptureOptions(), closing}) {
        TCapturePrinter printer(options);
        const TProgramRun run =
            SendQuickly({"--confirm", "--confirm-timeout=1", LoopbackAt(printer), file});
        EXPECT_EQ(run.Status, 6) << run.Err;
        EXPECT_EQ(run.Err, "kestrolyn-send: delivered, not confirmed.\n");
        ASSERT_TRUE(printer.WaitForJobs(1));
        EXPECT_NE(printer.Job(0).find(PatternBytes(5000, 2)), std::string::npos);
    }
}

// An END the printer sent before it read the job's EOJ, or one of another job whose name begins
// like this one's, is not this job's end: the job is delivered, not printed.
TEST(SendPjl, OnlyAnEndOfExactlyThisNameAfterTheEojConfirms) {
    const struct {
        const char* Name;
        bool EndAtJobStart;
        const char* Suffix;
    } cases[] = {
        {"END before the job's data", true, ""},
        {"another job's name, ours and more", false, "0"},
        {"another job's name, ours and a blank", false, " "},
    };
    for (const auto& c : cases) {
        TCaptureOptions options = AnsweringPjl("ready");
        options.Pjl.Pages = 7;
        options.Pjl.EndAtJobStart = c.EndAtJobStart;
        options.Pjl.EndNameSuffix = c.Suffix;
        TCapturePrinter printer(options);
        const TProgramRun run =
            SendQuickly({"--confirm", "--confirm-timeout=1", "-m5", LoopbackAt(printer)});
        EXPECT_EQ(run.Status, 6) << c.Name << ": " << run.Err;
        EXPECT_EQ(run.Err, "kestrolyn-send: delivered, not confirmed.\n") << c.Name;
    }
}

// What the printer writes reaches the terminal with its control bytes escaped: a panel text
// or a job's result cannot retitle the terminal or clear it.
TEST(SendPjl, ThePrintersTextsReachTheTerminalEscaped) {
    TCaptureOptions needs = AnsweringPjl("paper-out");
    needs.Pjl.Display = "LOAD\x1b]0;owned\x07 TRAY\x1b[2J";
    TCapturePrinter attention(needs);
    const TProgramRun checked = SendQuickly({"--check", "-m5", LoopbackAt(attention)});
    EXPECT_EQ(checked.Status, 8) << checked.Err;
    EXPECT_NE(checked.Err.find("(code 41302, \"LOAD\\u001b]0;owned\\u0007 TRAY\\u001b[2J\")"),
              std::string::npos)
        << checked.Err;
    const TProgramRun status = SendQuickly({"--status", LoopbackAt(attention)});
    EXPECT_NE(status.Out.find("display: LOAD\\u001b]0;owned\\u0007 TRAY\\u001b[2J\n"),
              std::string::npos)
        << status.Out;
    EXPECT_EQ(status.Out.find('\x1b'), std::string::npos) << status.Out;
    TCaptureOptions ended = AnsweringPjl("ready");
    ended.Pjl.Result = "CANCELED\x1b[2J\x1b"
                       "c";
    TCapturePrinter printer(ended);
    const TProgramRun confirmed = SendQuickly({"--confirm", "-m5", LoopbackAt(printer)});
    EXPECT_EQ(confirmed.Status, 4) << confirmed.Err;
    EXPECT_NE(confirmed.Err.find("the printer ended the job with CANCELED\\u001b[2J\\u001bC.\n"),
              std::string::npos)
        << confirmed.Err;
    EXPECT_EQ(confirmed.Err.find('\x1b'), std::string::npos) << confirmed.Err;
}

TEST(SendPjl, CheckSendsNothingButTheQuestionToAPrinterThatNeedsAttention) {
    TTempDir dir;
    const std::string data = PatternBytes(4000, 5);
    const std::string file = dir.Write("a.prn", data);
    const struct {
        const char* State; // empty: the printer does not answer PJL
        Args Options;
        int Status;
        std::string Err;
        bool Sent;
    } cases[] = {
        {"paper-out",
         {"--check"},
         8,
         "needs attention: paper out (code 41302, \"LOAD TRAY 2\"); nothing was sent.\n",
         false},
        {"offline", {"--check"}, 8, "needs attention: off-line (code 10002, \"OFFLINE\")", false},
        {"paper-out", {"--check", "--force"}, 0, "; sending all the same.\n", true},
        {"ready", {"--check"}, 0, "", true},
        {"", {"--check"}, 0, " did not answer PJL within 0.3 s; its state is not known.\n", true},
    };
    for (const auto& c : cases) {
        TCapturePrinter printer(*c.State ? AnsweringPjl(c.State) : TCaptureOptions());
        Args arguments = c.Options;
        arguments.insert(arguments.end(), {LoopbackAt(printer), file});
        const TProgramRun run = SendQuickly(arguments);
        EXPECT_EQ(run.Status, c.Status) << c.State << ": " << run.Err;
        if (c.Err.empty())
            EXPECT_EQ(run.Err, "") << c.State;
        else
            EXPECT_NE(run.Err.find(c.Err), std::string::npos) << c.State << ": " << run.Err;
        ASSERT_TRUE(printer.WaitForJobs(1)) << c.State;
        EXPECT_TRUE(printer.Job(0) == (c.Sent ? Question + data : Question)) << c.State;
    }
}

TEST(SendPjl, StatusPrintsWhatThePrinterAnswered) {
    const struct {
        const char* State;
        int Status;
        std::string Out;
    } cases[] = {
        {"ready", 0,
         "state: ready\ncode: 10001\ndisplay: READY\nonline: yes\n"
         "model: Kestrolyn Capture Printer\n"},
        {"paper-out", 8,
         "state: paper out\ncode: 41302\ndisplay: LOAD TRAY 2\nonline: no\n"
         "model: Kestrolyn Capture Printer\n"},
        {"", 6, ""},
    };
    for (const auto& c : cases) {
        TCapturePrinter printer(*c.State ? AnsweringPjl(c.State) : TCaptureOptions());
        const TProgramRun run = SendQuickly({"--status", LoopbackAt(printer)});
        EXPECT_EQ(run.Status, c.Status) << c.State << ": " << run.Err;
        EXPECT_EQ(run.Out, c.Out) << c.State;
        if (!*c.State) {
            EXPECT_EQ(run.Err, "kestrolyn-send: " + LoopbackAt(printer) +
                                   " did not answer PJL within 0.3 s.\n");
        }
        ASSERT_TRUE(printer.WaitForJobs(1)) << c.State;
        EXPECT_TRUE(printer.Job(0) == Question) << c.State;
    }
}

// --status --json: the same answer as one JSON object, with the exit statuses of the text.
TEST(SendPjl, StatusAsJsonIsOneObject) {
    const struct {
        const char* State;
        int Status;
        std::string Fields; // after the destination
    } cases[] = {
        {"ready", 0,
         "\"kind\":\"pjl\",\"state\":\"ready\",\"code\":10001,\"display\":\"READY\","
         "\"online\":true,\"model\":\"Kestrolyn Capture Printer\",\"needs_attention\":false}\n"},
        {"paper-out", 8,
         "\"kind\":\"pjl\",\"state\":\"paper out\",\"code\":41302,\"display\":\"LOAD TRAY "
         "2\",\"online\":false,\"model\":\"Kestrolyn Capture "
         "Printer\",\"needs_attention\":true}\n"},
    };
    for (const auto& c : cases) {
        TCapturePrinter printer(AnsweringPjl(c.State));
        const TProgramRun run = SendQuickly({"--status", "--json", LoopbackAt(printer)});
        EXPECT_EQ(run.Status, c.Status) << c.State << ": " << run.Err;
        EXPECT_EQ(run.Out,
                  "{\"version\":1,\"destination\":\"" + LoopbackAt(printer) + "\"," + c.Fields)
            << c.State;
    }
}

// A printer that keeps sending junk: the waits for its answer end at their bound, and Ctrl-C
// ends them at once (the flood itself goes on for twenty seconds).
TEST(SendPjl, AFloodOfJunkEndsTheWaitsAtTheirBoundAndOnInterrupt) {
    const struct {
        const char* Name;
        Args Options;
        bool Interrupt;
        int Status;
    } cases[] = {
        {"status, bound", {"--status"}, false, 6},
        {"status, Ctrl-C", {"--status"}, true, 5},
        {"confirm, bound", {"--confirm", "--confirm-timeout=1", "-m5"}, false, -2},
        {"confirm, Ctrl-C", {"--confirm", "--confirm-timeout=60", "-m5"}, true, 5},
    };
    for (const auto& c : cases) {
        TPjlFlood flood;
        Args arguments{KESTROLYN_SEND_BINARY};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        arguments.push_back("IP:" + flood.Address());
        TChildProcess send(arguments, {c.Interrupt ? "KESTROLYN_PJL_WAIT_MS=60000" : QuickAnswers});
        if (c.Interrupt) {
            for (int i = 0; i < 2000 && !flood.Connected(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(flood.Connected()) << c.Name << ": " << send.Err();
            send.Signal(SIGINT);
        }
        const int status = send.Wait(std::chrono::seconds(10));
        if (c.Status == -2) // whatever the delivery's verdict, the run ended
            EXPECT_GE(status, 0) << c.Name << ": " << send.Err();
        else
            EXPECT_EQ(status, c.Status) << c.Name << ": " << send.Err();
    }
}

// A device answers on its own line: the test plays the printer at the other end of a terminal.
TEST(SendPjl, ConfirmReadsTheAnswerOfADevice) {
    TTempDir dir;
    TPseudoTerminal line;
    ASSERT_TRUE(line.IsOpen());
    const std::string data = TrickyBytes();
    const std::string file = dir.Write("a.prn", data);
    TChildProcess child(
        {KESTROLYN_SEND_BINARY, "--confirm", "--confirm-timeout=20", "file:" + line.Path(), file});
    const std::string expected = Wrapped("KESTROLYN 0123456789ABCDEF", data);
    const std::string received = ReceivedAll(line, expected.size());
    const std::string name = JobNameIn(received);
    EXPECT_TRUE(received == Wrapped(name, data));
    // An END of this name before the echo was sent before the printer read the EOJ: not it.
    const std::string end = "@PJL USTATUS JOB\r\nEND\r\nNAME=\"" + name + "\"\r\nPAGES=";
    ASSERT_TRUE(line.Send(end + "7\r\n\f@PJL ECHO " + name + "\r\n\f" +
                          "@PJL USTATUS JOB\r\nEND\r\nNAME=\"someone else\"\r\nPAGES=9\r\n\f" +
                          end + "2\r\n\f"));
    EXPECT_EQ(child.Wait(), 0) << child.Err();
    EXPECT_EQ(child.Err(), "kestrolyn-send: printed, 2 pages.\n");
}

// A FIFO cannot answer: the wait for the END ends at its bound, the job delivered.
TEST(SendPjl, ADeviceThatCannotAnswerIsDeliveredNotConfirmed) {
    TTempDir dir;
    TFifoReader fifo(dir.Path("fifo"));
    ASSERT_TRUE(fifo.IsOpen());
    const std::string file = dir.Write("a.prn", "data");
    TChildProcess child(
        {KESTROLYN_SEND_BINARY, "--confirm", "--confirm-timeout=1", "file:" + fifo.Path(), file});
    // Read as a printer does: the device's Close waits until the reader took every byte.
    const std::string received =
        ReceivedAll(fifo, Wrapped("KESTROLYN 0123456789ABCDEF", "data").size());
    EXPECT_TRUE(received == Wrapped(JobNameIn(received), "data"));
    EXPECT_EQ(child.Wait(), 6) << child.Err();
    EXPECT_EQ(child.Err(), "kestrolyn-send: delivered, not confirmed.\n");
}

} // namespace
