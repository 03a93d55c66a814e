#include "jobs/MacroJob.h"
#include "CapturePrinter.h"
#include "destinations/PrinterIP.h"
#include "jobs/PrintRun.h"
#include "platform/ErrorCodes.h"
#include "platform/Waits.h"
#include "support/FakeJobObserver.h"
#include "support/FullAcceptQueue.h"
#include "support/MessageOf.h"
#include "support/RecordingDestination.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedSockets.h"
#include "support/TempDir.h"
#include "support/TestDevices.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FromHex(const char* hex) {
    std::string bytes;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes += static_cast<char>(std::strtol(std::string(p, 2).c_str(), nullptr, 16));
        p += 2;
    }
    return bytes;
}

TEST(MacroJob, MacroFiveIsExactlyTheseBytes) {
    const std::string expected =
        FromHex("1B 25 2D 31 32 33 34 35 58 40 50 4A 4C 20 45 4E 54 45 52 20 4C 41 4E 47 55 41 "
                "47 45 20 3D 20 50 43 4C 0A 1B 45 1B 26 66 35 79 32 58 1B 45 1B 25 2D 31 32 33 "
                "34 35 58");
    ASSERT_EQ(expected.size(), 55u);
    TRecordingDestination destination;
    SendMacro(destination, 5, nullptr);
    ASSERT_EQ(destination.Offers.size(), 1u);
    EXPECT_EQ(destination.Offers[0], expected);
}

TEST(MacroJob, NumberIsWrittenInDecimalWhateverItsValue) {
    const struct {
        int32_t Number;
        const char* Digits;
    } cases[] = {
        {0, "0"}, {-1, "-1"}, {31, "31"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& c : cases) {
        const std::string bytes = MacroInvocation(c.Number);
        EXPECT_EQ(bytes.size(), 54 + std::strlen(c.Digits));
        EXPECT_NE(bytes.find(std::string("\x1b&f") + c.Digits + "y2X"), std::string::npos);
    }
    EXPECT_EQ(MacroInvocation(2147483647).size(), 64u);
}

TEST(MacroJob, SameBytesReachANetworkAndAParallelPrinter) {
    TCapturePrinter printer;
    TPrinterIP network("IP:127.0.0.1:" + std::to_string(printer.Port()));
    ASSERT_TRUE(network.Open());
    SendMacro(network, 5, nullptr);
    network.Close();
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Jobs().at(0), MacroInvocation(5));

    TTempDir dir;
    const std::string fifo = dir.Path("lpt2");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const TScopedEnv lpt2("KESTROLYN_DEVICE_LPT2", fifo);
    TPrinterIP parallel("LPT2");
    ASSERT_TRUE(parallel.Open());
    SendMacro(parallel, 5, nullptr);
    // Read before Close: Close waits until the reader has taken every byte.
    char buffer[128];
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    parallel.Close();
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0))),
              MacroInvocation(5));
    ::close(reader);
}

// Where a macro run waits: in the connect (the printer accepts nothing), for delivery (it
// accepted but reads nothing), or in a device write (the printer's FIFO is full).
enum class TStall { Connect, Delivery, Device };

// Fills the FIFO's buffer through a writer of the test's own; what went in.
std::string FillFifo(const std::string& path) {
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    std::string filled;
    const std::string chunk(512, 'f');
    for (int i = 0; i < 1000 && writer >= 0; ++i) {
        const ssize_t n = ::write(writer, chunk.data(), chunk.size());
        if (n <= 0)
            break;
        filled.append(chunk, 0, static_cast<size_t>(n));
    }
    ::close(writer);
    return filled;
}

// The user presses Cancel while a macro run waits on the printer. The run asks, as a file job
// does; Yes ends it with "Canceled by user", No waits on, and the invocation arrives whole once
// the printer takes it.
TEST(MacroJob, CancelDuringAWaitIsAskedAndAnsweredLikeAFileJobs) {
    const struct {
        const char* Name;
        TStall Stall;
        bool Yes;
    } cases[] = {
        {"connect, Yes", TStall::Connect, true},   {"connect, No", TStall::Connect, false},
        {"delivery, Yes", TStall::Delivery, true}, {"delivery, No", TStall::Delivery, false},
        {"device, Yes", TStall::Device, true},     {"device, No", TStall::Device, false}};
    TTempDir dir;
    for (const auto& c : cases) {
        TCaptureOptions options;
        options.AcceptQueue = c.Stall == TStall::Connect ? 0 : options.AcceptQueue;
        options.Accepting = c.Stall != TStall::Connect;
        options.Paused = c.Stall == TStall::Delivery;
        TCapturePrinter printer(options);
        std::optional<TFullAcceptQueue> queue;
        if (c.Stall == TStall::Connect) {
            ASSERT_TRUE(queue.emplace(printer.Port()).Full()) << c.Name;
        }
        TFifoReader fifo(dir.Path(std::string("lpt1-") + (c.Yes ? "yes" : "no")));
        ASSERT_GT(fifo.ShrinkCapacity(), 0);
        const std::string filled = c.Stall == TStall::Device ? FillFifo(fifo.Path()) : "";
        const TScopedEnv lpt1("KESTROLYN_DEVICE_LPT1", fifo.Path());
        TFakeJobObserver window;
        const TDestinationName destination = c.Stall == TStall::Device
                                                 ? TDestinationName::Lpt(0)
                                                 : TDestinationName::Network(printer.Address());
        window.Answers = {c.Yes};
        int rounds = 0;
        bool back = false;
        std::string read;
        const TScopedWaitHook hook([&] {
            if (++rounds == 3)
                window.Cancel = true; // the click, delivered by the message loop
            if (window.Questions == 1 && !back) {
                // After the answer the printer comes back: it takes connections and reads.
                back = true;
                queue.reset();
                printer.SetAccepting(true);
                printer.SetPaused(false);
            }
            if (back)
                read += fifo.Drain();
            return window.Cancel ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
        });
        const std::string error =
            MessageOf([&] { RunPrint(TJobRequest::Macro("5"), destination, {}, window); });
        read += fifo.Drain();
        EXPECT_EQ(window.Questions, 1) << c.Name;
        if (c.Yes) {
            EXPECT_EQ(error, "Canceled by user") << c.Name;
        } else if (c.Stall == TStall::Device) {
            EXPECT_EQ(error, "(nothing raised)") << c.Name;
            EXPECT_TRUE(read == filled + MacroInvocation(5)) << c.Name;
        } else {
            EXPECT_EQ(error, "(nothing raised)") << c.Name;
            // Behind the connection that filled the queue, when there was one.
            const size_t jobs = c.Stall == TStall::Connect ? 2 : 1;
            EXPECT_TRUE(printer.WaitForJobs(jobs)) << c.Name;
            EXPECT_EQ(printer.Job(jobs - 1), MacroInvocation(5)) << c.Name;
        }
    }
}

// The printer's name look-up given up (the user pressed Cancel while it waited) leaves the port
// unconnected and the invocation untaken: asked about like any other wait.
TEST(MacroJob, LookUpGivenUpIsAskedAbout) {
    for (const bool yes : {true, false}) {
        TCapturePrinter printer;
        TScriptedSockets sockets;
        sockets.FailLookupWith = WSAEINTR;
        TFakeJobObserver window;
        const TDestinationName destination =
            TDestinationName::Network("localhost:" + std::to_string(printer.Port()));
        window.Answers = {yes};
        window.OnProcessMessages = [&] { window.Cancel = window.Questions == 0; };
        const std::string error =
            MessageOf([&] { RunPrint(TJobRequest::Macro("5"), destination, {}, window); });
        EXPECT_EQ(window.Questions, 1) << yes;
        EXPECT_EQ(sockets.Lookups, yes ? 1 : 2) << yes;
        if (yes) {
            EXPECT_EQ(error, "Canceled by user");
        } else {
            EXPECT_EQ(error, "(nothing raised)");
            EXPECT_TRUE(printer.WaitForJobs(1));
            EXPECT_EQ(printer.Job(0), MacroInvocation(5));
        }
    }
}

TEST(MacroJob, WithoutAWindowAWaitGivenUpEndsTheJob) {
    TRecordingDestination destination;
    destination.Take = [](int32_t count) { return count / 2; };
    EXPECT_EQ(MessageOf([&] { SendMacro(destination, 5, nullptr); }), "Canceled by user");
    EXPECT_EQ(destination.Offers.size(), 1u);
}

} // namespace
