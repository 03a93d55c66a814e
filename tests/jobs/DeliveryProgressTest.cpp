#include "CapturePrinter.h"
#include "jobs/PrintRun.h"
#include "support/FakeJobObserver.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// What the run told about the printer's progress, split at the start of Close's wait.
struct TDeliveryWatch : TFakeJobObserver {
    bool Waiting = false;
    std::vector<int64_t> BeforeWait;
    std::vector<int64_t> DuringWait;
    std::vector<int> ProgressDuringWait;

    void BytesAcknowledged(int64_t total) override {
        (Waiting ? DuringWait : BeforeWait).push_back(total);
    }
    void WaitingForPrinter() override { Waiting = true; }
    void SetProgress(int percent) override {
        TFakeJobObserver::SetProgress(percent);
        if (Waiting)
            ProgressDuringWait.push_back(percent);
    }
};

// A file that fits in the system's socket buffers, to a printer that reads it slowly: every
// byte is taken before the printer has read much, and the progress must follow the printer.
TEST(DeliveryProgress, FollowsThePrinterWhileCloseWaits) {
    TCaptureOptions options;
    options.SlowReadMs = 2;
    options.SlowReadBytes = 4096;
    options.KeepBytes = false;
    TCapturePrinter printer(options);
    TTempDir dir;
    constexpr size_t size = size_t{1} << 20;
    const std::string path = dir.Write("slow.prn", PatternBytes(size));
    TDeliveryWatch watch;

    RunPrint(TJobRequest::File(path), TDestinationName::Network(printer.Address()), {}, watch);

    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.JobSize(0), size);
    ASSERT_TRUE(watch.Waiting);
    EXPECT_EQ(watch.Taken, static_cast<int64_t>(size));
    // The printer was behind when every byte was taken, and the count kept moving as it read.
    ASSERT_FALSE(watch.DuringWait.empty());
    EXPECT_LT(watch.DuringWait.front(), static_cast<int64_t>(size));
    EXPECT_GE(watch.DuringWait.size(), 3U);
    std::vector<int64_t> all = watch.BeforeWait;
    all.insert(all.end(), watch.DuringWait.begin(), watch.DuringWait.end());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(all.back(), static_cast<int64_t>(size));
    // The bar rises with it and is reset once, at the end.
    ASSERT_GE(watch.ProgressDuringWait.size(), 2U);
    EXPECT_LT(watch.ProgressDuringWait.front(), 100);
    EXPECT_EQ(watch.ProgressDuringWait.back(), 0);
    EXPECT_EQ(watch.ProgressDuringWait.at(watch.ProgressDuringWait.size() - 2), 100);
    EXPECT_TRUE(
        std::is_sorted(watch.ProgressDuringWait.begin(), watch.ProgressDuringWait.end() - 1));
}

} // namespace
