// kestrolyn-send with several destinations: a fleet of capture printers on loopback, each with
// its own line, the exit status of the worst, the journal, and Ctrl-C.
#include "CapturePrinter.h"
#include "platform/Sha256.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/SendProgram.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

using Args = std::vector<std::string>;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The one line that holds all of these texts; empty when none or several do.
std::string LineWith(const std::string& text, const std::vector<std::string>& parts) {
    std::string found;
    int count = 0;
    for (const std::string& line : Lines(text)) {
        bool all = true;
        for (const std::string& part : parts)
            all = all && line.find(part) != std::string::npos;
        if (all) {
            found = line;
            ++count;
        }
    }
    return count == 1 ? found : std::string();
}

// A loopback port that refuses every connection: bound, so no one else takes it, but not
// listening.
class TRefusingPort {
public:
    TRefusingPort() {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof sin;
        if (::bind(FFd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 &&
            ::getsockname(FFd, reinterpret_cast<sockaddr*>(&sin), &length) == 0)
            FPort = ntohs(sin.sin_port);
    }
    TRefusingPort(const TRefusingPort&) = delete;
    TRefusingPort& operator=(const TRefusingPort&) = delete;
    ~TRefusingPort() { ::close(FFd); }
    uint16_t Port() const { return FPort; }

private:
    int FFd = -1;
    uint16_t FPort = 0;
};

// Good, slow, resetting and refusing printers in one fleet: each gets its own honest line, the
// good and slow ones every file byte-exact, the journal the hashes of what they got, and the
// exit status is the worst, the printers' error.
TEST(FleetTool, EachPrinterGetsItsOwnLineAndTheWorstIsTheExitStatus) {
    TTempDir dir;
    const std::string a = dir.Write("a.prn", PatternBytes(200000, 1));
    const std::string b = dir.Write("b.prn", PatternBytes(5000, 2));
    const std::string journal = dir.Path("journal.log");
    TCapturePrinter good1, good2;
    TCaptureOptions slowly;
    slowly.SlowReadMs = 1;
    slowly.SlowReadBytes = 8192;
    TCapturePrinter slow(slowly);
    TCaptureOptions resetting;
    resetting.EveryConnection = {TCaptureEnd::Reset, 1000};
    TCapturePrinter reset(resetting);
    const TRefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    const TProgramRun run =
        RunSend({"--journal", journal, LoopbackAt(good1.Port()), LoopbackAt(slow.Port()),
                 LoopbackAt(reset.Port()), LoopbackAt(refusing.Port()), LoopbackAt(good2.Port()),
                 "--", a, b});
    EXPECT_EQ(run.Status, 4) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    for (TCapturePrinter* printer : {&good1, &slow, &good2}) {
        const std::string name = LoopbackAt(printer->Port());
        ASSERT_TRUE(printer->WaitForJobs(2)) << name;
        EXPECT_EQ(printer->Job(0), ReadWholeFile(a)) << name;
        EXPECT_EQ(printer->Job(1), ReadWholeFile(b)) << name;
        for (const std::string& file : {a, b}) {
            EXPECT_NE(LineWith(run.Out, {name + " ", file + " ", " delivered "}), "") << run.Out;
            const std::string record =
                LineWith(ReadWholeFile(journal), {"\"destination\":\"" + name + "\"", file + "\""});
            EXPECT_NE(record.find("\"grade\":\"delivered\""), std::string::npos) << record;
            const std::string got = printer->Job(file == a ? 0 : 1);
            EXPECT_NE(record.find("\"sha256\":\"" + Sha256Hex(got) + "\""), std::string::npos)
                << record;
            EXPECT_NE(record.find("\"bytes\":" + std::to_string(got.size())), std::string::npos)
                << record;
        }
    }
    const std::string resetLine = LineWith(run.Out, {LoopbackAt(reset.Port()) + " ", a + " "});
    EXPECT_NE(resetLine.find(" failed "), std::string::npos) << resetLine;
    EXPECT_NE(resetLine.find("(10054)"), std::string::npos) << resetLine;
    EXPECT_NE(
        LineWith(run.Out, {LoopbackAt(refusing.Port()) + " ", a + " ", " failed ", "(10061)"}), "")
        << run.Out;
    // The failed job is not resent and the printer's next job not sent.
    EXPECT_EQ(reset.ConnectionCount(), 1u);
    for (const uint16_t port : {reset.Port(), refusing.Port()})
        EXPECT_NE(LineWith(run.Out, {LoopbackAt(port) + " ", b + " ", " failed ",
                                     "Not sent: an earlier job to this printer failed."}),
                  "")
            << run.Out;
    EXPECT_EQ(Lines(run.Out).back(),
              "10 jobs to 5 printers: 0 printed, 6 delivered, 0 queued, 4 failed (2 of them not "
              "sent)");
    EXPECT_EQ(Lines(ReadWholeFile(journal)).size(), 10u);
}

// --check and --confirm reach every printer of a fleet as they reach one: the printer that
// confirms is printed, the one out of paper gets nothing, the silent one is delivered, not
// confirmed, and the exit status is the worst of them.
TEST(FleetTool, EachPrinterIsCheckedAndConfirmedOnItsOwn) {
    TTempDir dir;
    const std::string a = dir.Write("a.prn", PatternBytes(3000, 3));
    TCaptureOptions confirming;
    confirming.Pjl.Answer = true;
    confirming.Pjl.Pages = 2;
    TCaptureOptions paperOut;
    ASSERT_TRUE(SetPjlState(paperOut.Pjl, "paper-out"));
    TCapturePrinter good(confirming), empty(paperOut), silent;
    const TScopedEnv wait("KESTROLYN_PJL_WAIT_MS", "300");
    const TProgramRun run =
        RunSend({"--check", "--confirm", "--confirm-timeout=1", LoopbackAt(good.Port()),
                 LoopbackAt(empty.Port()), LoopbackAt(silent.Port()), "--", a});
    EXPECT_EQ(run.Status, 8) << run.Out << run.Err;
    EXPECT_NE(LineWith(run.Out, {LoopbackAt(good.Port()) + " ", " printed "}), "") << run.Out;
    EXPECT_NE(LineWith(run.Out, {LoopbackAt(empty.Port()) + " ", " failed ", "paper out"}), "")
        << run.Out;
    EXPECT_NE(LineWith(run.Out, {LoopbackAt(silent.Port()) + " ", " delivered ", "not confirmed"}),
              "")
        << run.Out;
    ASSERT_TRUE(good.WaitForJobs(1));
    EXPECT_NE(good.Job(0).find(ReadWholeFile(a)), std::string::npos);
    ASSERT_TRUE(silent.WaitForJobs(1));
    EXPECT_NE(silent.Job(0).find(ReadWholeFile(a)), std::string::npos);
    ASSERT_TRUE(empty.WaitForJobs(1));
    EXPECT_EQ(empty.Job(0).find(ReadWholeFile(a)), std::string::npos);
}

TEST(FleetTool, JsonLinesForScriptsAndDestinationsFromAFile) {
    TTempDir dir;
    const std::string a = dir.Write("a \"quoted\".prn", "some bytes");
    TCapturePrinter one, two;
    const std::string list = dir.Write("printers", "# the office\n" + LoopbackAt(one.Port()) +
                                                       "\n\n" + LoopbackAt(two.Port()) + "\n");
    const TProgramRun run = RunSend({"--json", "--to-file", list, a});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 2u) << run.Out;
    for (const uint16_t port : {one.Port(), two.Port()}) {
        const std::string line =
            LineWith(run.Out, {"\"destination\":\"" + LoopbackAt(port) + "\""});
        EXPECT_EQ(line.rfind("{\"version\":1,\"time\":\"", 0), 0u) << line;
        EXPECT_EQ(line.back(), '}') << line;
        EXPECT_NE(line.find("a \\\"quoted\\\".prn\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"grade\":\"delivered\",\"sent\":true"), std::string::npos) << line;
        EXPECT_NE(line.find("\"error\":null"), std::string::npos) << line;
    }
}

// Ctrl-C while every printer holds part of a job: each connection ends, each printer is
// reported, and the exit status is the cancel's.
TEST(FleetTool, InterruptCancelsEveryPrinterAndReportsEach) {
    TTempDir dir;
    const std::string file = dir.Write("big.prn", std::string(size_t(32) << 20, 'x'));
    TCaptureOptions paused;
    paused.Paused = true;
    paused.KeepBytes = false;
    std::vector<std::unique_ptr<TCapturePrinter>> printers;
    Args arguments{KESTROLYN_SEND_BINARY, "--to", ""};
    for (int i = 0; i < 3; ++i) {
        printers.push_back(std::make_unique<TCapturePrinter>(paused));
        arguments[2] += (i ? "," : "") + LoopbackAt(printers.back()->Port());
    }
    arguments.push_back(file);
    TChildProcess send(arguments);
    for (const auto& printer : printers)
        ASSERT_TRUE(printer->WaitForConnections(1)) << send.Err();
    send.Signal(SIGINT);
    EXPECT_EQ(send.Wait(std::chrono::seconds(30)), 5) << send.Out() << send.Err();
    const std::string out = send.Out();
    for (const auto& printer : printers) {
        EXPECT_NE(
            LineWith(out, {LoopbackAt(printer->Port()) + " ", " failed ", "Canceled by user."}), "")
            << out;
        printer->SetPaused(false);
        EXPECT_TRUE(printer->WaitForJobs(1));
        EXPECT_EQ(printer->ConnectionCount(), 1u);
    }
    EXPECT_EQ(Lines(out).back(),
              "3 jobs to 3 printers: 0 printed, 0 delivered, 0 queued, 3 failed (0 of them not "
              "sent)");
}

// A journal that is a symbolic link or a FIFO is refused at once, before anything is sent, and
// standard error names it; the link's target is left alone.
TEST(FleetTool, AJournalThatIsALinkOrAFifoIsRefusedBeforeAnythingIsSent) {
    TTempDir dir;
    const std::string file = dir.Write("a.prn", "data");
    const std::string target = dir.Write("real.log", "");
    const std::string link = dir.Path("link.log");
    std::filesystem::create_symlink(target, link);
    const std::string fifo = dir.Path("fifo.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string Journal;
        std::string Err;
    } cases[] = {
        {link, ": I/O error 1921: a symbolic link, which is not followed; name the file it "
               "points to.\n"},
        {fifo, ": File access denied: a FIFO, not a regular file.\n"},
    };
    for (const auto& c : cases) {
        TCapturePrinter printer;
        const TProgramRun run = RunSend({"--journal", c.Journal, LoopbackAt(printer), file});
        EXPECT_EQ(run.Status, 3) << run.Err;
        EXPECT_EQ(run.Err, "kestrolyn-send: " + c.Journal + c.Err);
        EXPECT_EQ(printer.ConnectionCount(), 0u);
    }
    EXPECT_EQ(ReadWholeFile(target), "");
}

// Two runs at once append to one journal: every line arrives whole.
TEST(FleetTool, ConcurrentRunsAppendWholeLinesToOneJournal) {
    TTempDir dir;
    Args files;
    for (int i = 0; i < 6; ++i)
        files.push_back(dir.Write("f" + std::to_string(i), PatternBytes(3000, unsigned(i))));
    const std::string journal = dir.Path("journal.log");
    std::vector<std::unique_ptr<TCapturePrinter>> printers;
    std::vector<std::unique_ptr<TChildProcess>> runs;
    for (int run = 0; run < 2; ++run) {
        Args arguments{KESTROLYN_SEND_BINARY, "--journal", journal};
        for (int i = 0; i < 2; ++i) {
            printers.push_back(std::make_unique<TCapturePrinter>());
            arguments.push_back(LoopbackAt(printers.back()->Port()));
        }
        arguments.push_back("--");
        arguments.insert(arguments.end(), files.begin(), files.end());
        runs.push_back(std::make_unique<TChildProcess>(arguments));
    }
    for (const auto& run : runs)
        EXPECT_EQ(run->Wait(), 0) << run->Err();
    const std::vector<std::string> lines = Lines(ReadWholeFile(journal));
    ASSERT_EQ(lines.size(), 24u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("{\"version\":1,\"time\":", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 15), ",\"job_id\":null}") << line;
        EXPECT_NE(line.find("\"grade\":\"delivered\""), std::string::npos) << line;
    }
}

} // namespace
