#include "CapturePrinter.h"
#include "jobs/PrintRun.h"
#include "platform/Exceptions.h"
#include "ports/Port.h"
#include "support/FakeJobWindow.h"
#include "support/TempDir.h"

#include <atomic>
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

// Sends the file with a print run on the network page; the run's error, empty when none.
std::string RunFile(TFakeJobWindow& window, const std::string& path) {
    window.FileName = path;
    try {
        RunPrintJob(window);
    } catch (const EPortError& e) {
        return e.Message();
    }
    return {};
}

TEST(FaultSweep, ThreeHundredJobsEndCompleteOrWithThePortsError) {
    TTempDir dir;
    TCaptureOptions options;
    options.Lifetime = std::chrono::seconds(600);
    TCapturePrinter printer(options);
    TFakeJobWindow window;
    window.Address = "127.0.0.1:" + std::to_string(printer.Port());
    const size_t sizes[] = {0, 1, 1023, 1024, 1025, 4096, 65536, 300001, 1 << 20, (3 << 20) + 7};
    std::vector<std::string> files;
    for (size_t i = 0; i < std::size(sizes); ++i)
        files.push_back(dir.Write("f" + std::to_string(i), PatternBytes(sizes[i], unsigned(i))));
    // Reset jobs get the largest file, so the reset meets a send that is still under way.
    const std::string& large = files.back();
    const std::string largeBytes = ReadWholeFile(large);

    const size_t descriptorsBefore = OpenDescriptors();
    size_t received = 0, resets = 0, reconnected = 0;
    for (int job = 0; job < 300; ++job) {
        const bool reset = job % 20 == 19;
        const std::string& path = reset ? large : files[size_t(job) % files.size()];
        const std::string bytes = reset ? largeBytes : ReadWholeFile(path);
        if (reset)
            printer.ResetNextConnectionAfter(65536);
        const std::string error = RunFile(window, path);
        if (bytes.empty()) {
            EXPECT_EQ(error, "") << job; // nothing to send: no connection at all
            continue;
        }
        if (!reset) {
            EXPECT_EQ(error, "") << job;
            ASSERT_TRUE(printer.WaitForJobs(++received)) << job;
            EXPECT_TRUE(printer.Job(received - 1) == bytes) << job;
            continue;
        }
        ASSERT_TRUE(printer.WaitForReset(std::chrono::seconds(20), ++resets)) << job;
        if (!error.empty()) {
            // The port's error: an acceptable end. Let every connection it made finish.
            for (int i = 0; i < 200 && printer.JobCount() != printer.ConnectionCount(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            received = printer.JobCount();
            continue;
        }
        // One reconnection: the first connection holds a prefix, the second the rest of the
        // file from the start of the block whose send met the reset.
        ++reconnected;
        received += 2;
        ASSERT_TRUE(printer.WaitForJobs(received)) << job;
        ASSERT_EQ(printer.JobCount(), received) << job;
        const std::string first = printer.Job(received - 2);
        const std::string second = printer.Job(received - 1);
        EXPECT_EQ(first, bytes.substr(0, first.size())) << job;
        ASSERT_FALSE(second.empty()) << job;
        const size_t start = bytes.size() - second.size();
        EXPECT_EQ(start % 1024, 0u) << job;
        EXPECT_TRUE(second == bytes.substr(start)) << job;
    }
    EXPECT_EQ(resets, 15u);
    EXPECT_GT(reconnected, 0u); // the reconnection path was taken, not only errors
    std::printf("reset jobs: %zu reconnected, %zu ended with the port's error\n", reconnected,
                resets - reconnected);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    EXPECT_FALSE(window.Busy);
}

// A printer that stops reading: the run is blocked in a send; a Cancel click made meanwhile
// takes effect right after that send returns.
TEST(FaultSweep, CancelOfABlockedJobEndsItWithinOneWrite) {
    TTempDir dir;
    TCapturePrinter printer;
    TFakeJobWindow window;
    window.Address = "127.0.0.1:" + std::to_string(printer.Port());
    window.Answers = {true};
    std::atomic<bool> clicked{false};
    int roundsAfterClick = 0;
    window.OnProcessMessages = [&] {
        if (!clicked)
            return;
        ++roundsAfterClick;
        window.Cancel = true; // the click, delivered by the message loop
    };
    printer.SetPaused(true);
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        clicked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        printer.SetPaused(false);
    });
    const auto start = std::chrono::steady_clock::now();
    window.FileName = dir.Write("big.prn", PatternBytes(64 << 20));
    try {
        RunPrintJob(window);
        ADD_FAILURE() << "not cancelled";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Canceled by user");
    }
    user.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(550));
    EXPECT_EQ(roundsAfterClick, 1);
    EXPECT_FALSE(window.Busy);
}

TEST(FaultSweep, PrinterThatDisappearsWhileBlockedEndsTheRunWithAnError) {
    TTempDir dir;
    auto printer = std::make_unique<TCapturePrinter>();
    TFakeJobWindow window;
    window.Address = "127.0.0.1:" + std::to_string(printer->Port());
    printer->SetPaused(true);
    std::thread gone([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        printer->Stop();
    });
    const std::string error = RunFile(window, dir.Write("big.prn", PatternBytes(64 << 20)));
    gone.join();
    EXPECT_EQ(error.rfind("Error ", 0), 0u) << error;
    EXPECT_NE(error.find("127.0.0.1."), std::string::npos) << error;
    EXPECT_FALSE(window.Busy);
}

} // namespace
