#include "CapturePrinter.h"
#include "jobs/PrintRun.h"
#include "platform/Exceptions.h"
#include "ports/Port.h"
#include "support/FakeJobObserver.h"
#include "support/GiveUpHook.h"
#include "support/ScriptedSockets.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A print run's observer and the network printer it sends to.
struct TNetworkRun : TFakeJobObserver {
    std::string Address;
};

// Sends the file with a print run to the network printer; the run's error, empty when none.
std::string RunFile(TNetworkRun& window, const std::string& path) {
    try {
        RunPrint(TJobRequest::File(path), TDestinationName::Network(window.Address), {}, window);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// What one run left at the printer, judged: the whole file and no error, or an error and at
// most the start of the file. Connections that brought nothing (a reset met before a byte was
// taken, then one new connection) are allowed; a second piece, a gap or a duplicate is not.
void ExpectDeliveredOrError(TCapturePrinter& printer, size_t firstJob, size_t connections,
                            const std::string& bytes, const std::string& error,
                            const std::string& label) {
    ASSERT_TRUE(printer.WaitForJobs(connections)) << label;
    ASSERT_EQ(printer.JobCount(), connections) << label;
    std::vector<std::string> pieces;
    for (size_t i = firstJob; i < connections; ++i) {
        if (printer.JobSize(i) > 0)
            pieces.push_back(printer.Job(i));
    }
    ASSERT_LE(pieces.size(), 1u) << label << ": the printer got the job in pieces";
    if (error.empty()) {
        EXPECT_EQ(pieces.size(), bytes.empty() ? 0u : 1u) << label;
        EXPECT_TRUE(pieces.empty() || pieces[0] == bytes) << label << ": success, not all sent";
        return;
    }
    EXPECT_TRUE(pieces.empty() ||
                (pieces[0].size() < bytes.size() && pieces[0] == bytes.substr(0, pieces[0].size())))
        << label << ": " << error;
}

TEST(FaultSweep, EveryRunToAPrinterThatEndsConnectionsBeforeReadingIsAnError) {
    TTempDir dir;
    const std::string path = dir.Write("a.prn", PatternBytes(3000));
    for (const TCaptureEnd end : {TCaptureEnd::Reset, TCaptureEnd::Close}) {
        TCaptureOptions options;
        options.EveryConnection = {end, 0};
        TCapturePrinter printer(options);
        TScriptedSockets sockets;
        TNetworkRun window;
        window.Address = printer.Address();
        for (int run = 0; run < 20; ++run) {
            const std::string error = RunFile(window, path);
            EXPECT_EQ(error.rfind("Error ", 0), 0u) << run << ": " << error;
        }
        ASSERT_TRUE(printer.WaitForJobs(static_cast<size_t>(sockets.Connects)));
        for (size_t i = 0; i < printer.JobCount(); ++i)
            EXPECT_EQ(printer.JobSize(i), 0u);
    }
}

TEST(FaultSweep, PrinterThatEndsTheConnectionMidJobGetsOnePrefixAndTheRunAnError) {
    TTempDir dir;
    const struct {
        TCaptureEnd End;
        size_t Size;
    } cases[] = {{TCaptureEnd::Reset, 300000}, {TCaptureEnd::Close, 1 << 20}};
    for (const auto& c : cases) {
        const std::string bytes = PatternBytes(c.Size);
        TCaptureOptions options;
        options.EveryConnection = {c.End, 100000};
        TCapturePrinter printer(options);
        TScriptedSockets sockets;
        TNetworkRun window;
        window.Address = printer.Address();
        const std::string error = RunFile(window, dir.Write("f.prn", bytes));
        EXPECT_NE(error, "") << c.Size;
        EXPECT_EQ(sockets.Connects, 1);
        ExpectDeliveredOrError(printer, 0, 1, bytes, error, std::to_string(c.Size));
        EXPECT_EQ(printer.JobSize(0), 100000u);
    }
}

TEST(FaultSweep, ThreeHundredJobsEndDeliveredWholeOrWithAnError) {
    TTempDir dir;
    TCaptureOptions options;
    options.Lifetime = std::chrono::seconds(600);
    TCapturePrinter printer(options);
    TScriptedSockets sockets; // counts the connections each run makes
    TNetworkRun window;
    window.Address = printer.Address();
    const size_t sizes[] = {0, 1, 1023, 1024, 1025, 4096, 65536, 300001, 1 << 20, (3 << 20) + 7};
    std::vector<std::string> files;
    for (size_t i = 0; i < std::size(sizes); ++i)
        files.push_back(dir.Write("f" + std::to_string(i), PatternBytes(sizes[i], unsigned(i))));
    // Faults meet the largest file, so they meet a send that is still under way; a reset at
    // once meets a connection that has taken nothing yet.
    const struct {
        int Every;
        TCaptureFault Fault;
        size_t File;
    } faults[] = {{19, {TCaptureEnd::Reset, 65536}, std::size(sizes) - 1},
                  {9, {TCaptureEnd::Close, 100000}, std::size(sizes) - 1},
                  {14, {TCaptureEnd::Reset, 0}, 7},
                  {3, {TCaptureEnd::EndThenClose, 8192}, 7},
                  {16, {TCaptureEnd::EndThenClose, 70000}, 8}};

    const size_t descriptorsBefore = OpenDescriptors();
    size_t errors = 0, faulty = 0;
    for (int job = 0; job < 300; ++job) {
        size_t file = size_t(job) % files.size();
        bool mustFail = false;
        for (const auto& f : faults) {
            if (job % 20 != f.Every)
                continue;
            printer.FaultNextConnection(f.Fault);
            file = f.File;
            mustFail = f.Fault.After > 0;
            ++faulty;
        }
        const std::string bytes = ReadWholeFile(files[file]);
        const size_t firstJob = static_cast<size_t>(sockets.Connects);
        const std::string error = RunFile(window, files[file]);
        const std::string label = "job " + std::to_string(job);
        if (mustFail) {
            EXPECT_NE(error, "") << label;
        } else if (job % 20 != 14) {
            EXPECT_EQ(error, "") << label;
        }
        errors += !error.empty();
        ExpectDeliveredOrError(printer, firstJob, static_cast<size_t>(sockets.Connects), bytes,
                               error, label);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(faulty, 75u);
    std::printf("%zu of %zu faulty jobs ended in an error, every other job was delivered whole\n",
                errors, faulty);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

// A printer that stops reading: the run waits in a send while the window's loop goes on (the
// hook stands for the window's); Cancel with Yes ends the run at once, with No it waits on and
// the job is delivered whole once the printer reads again. The cut job's connection is reset.
TEST(FaultSweep, CancelOfABlockedJobIsAnsweredWhileThePrinterStillDoesNotRead) {
    TTempDir dir;
    const std::string bytes = PatternBytes(32 << 20);
    const std::string path = dir.Write("big.prn", bytes);
    for (const bool yes : {true, false}) {
        TCaptureOptions options;
        options.Paused = true;
        TCapturePrinter printer(options);
        TNetworkRun window;
        window.Address = printer.Address();
        window.Answers = {yes};
        int blockedRounds = 0;
        TScopedWaitHook hook([&] {
            if (++blockedRounds == 20)
                window.Cancel = true; // the click, delivered by the message loop
            if (!yes && window.Questions == 1)
                printer.SetPaused(false); // after No, the printer comes back
            return window.Cancel ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
        });
        const std::string error = RunFile(window, path);
        EXPECT_EQ(window.Questions, 1);
        printer.SetPaused(false);
        ASSERT_TRUE(printer.WaitForJobs(1));
        if (yes) {
            EXPECT_EQ(error, "Canceled by user");
            EXPECT_LT(printer.JobSize(0), bytes.size());
            EXPECT_TRUE(printer.Job(0) == bytes.substr(0, printer.JobSize(0)));
        } else {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(printer.Job(0) == bytes);
        }
        // A cut job ends in a reset: an orderly end would let the printer print it as whole.
        EXPECT_EQ(printer.EndedByReset(0), yes) << yes;
    }
}

TEST(FaultSweep, PrinterThatDisappearsWhileBlockedEndsTheRunWithAnError) {
    TTempDir dir;
    const std::string path = dir.Write("big.prn", PatternBytes(64 << 20));
    TCapturePrinter printer;
    TNetworkRun window;
    window.Address = printer.Address();
    printer.SetPaused(true);
    // The printer goes away while the run waits for it to read.
    TGiveUpHook hook(0, [&] { printer.Stop(); });
    EXPECT_EQ(RunFile(window, path), "Error Write 127.0.0.1. Connection reset by peer (10054)");
    EXPECT_GT(hook.Calls(), 0);
}

} // namespace
