#include "jobs/FileJob.h"
#include "support/FakeJobObserver.h"
#include "support/RecordingDestination.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The counts the file job keeps: what a destination says it took, the total, the percentage.
class FileJobCountTest : public ::testing::Test {
protected:
    // The percentages shown while sending, without the clean-up's final 0.
    std::vector<int> ShownProgress() const {
        std::vector<int> shown = FWindow.Progress;
        if (!shown.empty())
            shown.pop_back();
        return shown;
    }

    TTempDir FDir;
    TFakeJobObserver FWindow;
    TRecordingDestination FDestination;
};

TEST_F(FileJobCountTest, CountOutOfRangeFromADestinationNeitherSkipsNorRepeatsBytes) {
    const std::string bytes = PatternBytes(2500);
    const struct {
        const char* What;
        std::function<int32_t(int32_t)> Take;
        std::function<int32_t(int32_t)> Report;
    } cases[] = {
        {"more than offered", [](int32_t count) { return count; },
         [](int32_t taken) { return taken + 700; }},
        // Every second offer is refused and reported as a negative count.
        {"negative", [calls = 0](int32_t count) mutable { return ++calls % 2 ? count : 0; },
         [](int32_t taken) { return taken == 0 ? -5 : taken; }},
    };
    for (const auto& c : cases) {
        TRecordingDestination destination;
        destination.Take = c.Take;
        destination.Report = c.Report;
        FWindow.Progress.clear();
        SendFile(destination, FDir.Write("f.prn", bytes), FWindow);
        EXPECT_TRUE(destination.Taken == bytes) << c.What;
        for (const int percent : FWindow.Progress)
            EXPECT_TRUE(percent >= 0 && percent <= 100) << c.What << ": " << percent;
    }
}

TEST_F(FileJobCountTest, PercentageIsExactForFilesBeyond21MiB) {
    // 100 times the total leaves the 32-bit range after 21,474,836 bytes: a sparse file of
    // 22 MB whose blocks are all taken must still climb steadily to 100.
    const std::string path = FDir.Path("large.prn");
    { std::ofstream(path) << ""; }
    ASSERT_EQ(::truncate(path.c_str(), 22'000'000), 0);
    TRecordingDestination destination;
    destination.Take = [](int32_t count) { return count; };
    size_t taken = 0;
    destination.OnWrite = [&] {
        taken += destination.Taken.size();
        destination.Taken.clear();
        destination.Offers.clear();
    };
    SendFile(destination, path, FWindow);
    EXPECT_EQ(taken, 22'000'000u);
    const std::vector<int> shown = ShownProgress();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);
    // One entry per 1024-byte block, each the exact share of the whole.
    const size_t middle = shown.size() / 2;
    EXPECT_EQ(shown.at(middle), static_cast<int>(int64_t(middle + 1) * 1024 * 100 / 22'000'000));
}

TEST_F(FileJobCountTest, FileThatGrowsWhileSentIsSentWholeAndTheBarStopsAt100) {
    const std::string path = FDir.Write("growing.prn", PatternBytes(1024));
    const std::string tail = PatternBytes(5000, 3);
    bool grown = false;
    FDestination.OnWrite = [&] {
        if (!std::exchange(grown, true))
            std::ofstream(path, std::ios::binary | std::ios::app) << tail;
    };
    SendFile(FDestination, path, FWindow);
    EXPECT_EQ(FDestination.Taken, PatternBytes(1024) + tail);
    for (const int percent : ShownProgress())
        EXPECT_EQ(percent, 100);
}

// A FIFO has size 0 when the job takes it, like a file that was empty then: everything its
// writer writes afterwards is sent, and the bar shows 100 all along.
TEST_F(FileJobCountTest, FileEmptyWhenItsSizeIsTakenIsSentWholeAndTheBarShows100) {
    const std::string path = FDir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::string bytes = PatternBytes(5000, 3);
    std::thread writer([&] { std::ofstream(path, std::ios::binary) << bytes; });
    SendFile(FDestination, path, FWindow);
    writer.join();
    EXPECT_EQ(FDestination.Taken, bytes);
    const std::vector<int> shown = ShownProgress();
    EXPECT_FALSE(shown.empty());
    for (const int percent : shown)
        EXPECT_EQ(percent, 100);
}

} // namespace
