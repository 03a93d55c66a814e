#include "jobs/Fleet.h"
#include "CapturePrinter.h"
#include "destinations/PrinterIP.h"
#include "platform/Sha256.h"
#include "platform/Waits.h"
#include "support/RecordingDestination.h"
#include "support/ScriptedSockets.h"
#include "support/SilentListener.h"
#include "support/TempDir.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string At(const TCapturePrinter& printer) {
    return "IP:127.0.0.1:" + std::to_string(printer.Port());
}

TJobRequest FileJob(const std::string& name) {
    return TJobRequest::File(name);
}

TFleetPlan PlanFor(const std::vector<std::string>& destinations,
                   const std::vector<std::string>& files, size_t parallel) {
    TFleetPlan plan;
    plan.Destinations = destinations;
    for (const std::string& file : files)
        plan.Jobs.push_back(FileJob(file));
    plan.Parallel = parallel;
    plan.MakeDestination = [destinations](size_t index) {
        return std::make_unique<TPrinterIP>(destinations.at(index));
    };
    return plan;
}

// A network printer's port gathers 64 KiB before it sends: of a job whose second send fails,
// the result counts and hashes the first 64 KiB, not what the port held when it failed.
// A destination that takes part of each offer: the result counts and hashes what it took, never
// what it was offered.
TEST(Fleet, BytesAndHashAreOfWhatTheDestinationTook) {
    TTempDir dir;
    const std::string bytes = PatternBytes(5000, 3);
    TFleetPlan plan = PlanFor({"taker"}, {dir.Write("a.prn", bytes)}, 1);
    std::string taken;
    plan.MakeDestination = [&taken](size_t) {
        auto destination = std::make_unique<TRecordingDestination>();
        destination->Take = [](int32_t count) { return (count + 2) / 3; };
        destination->OnWrite = [&taken, raw = destination.get()] { taken = raw->Taken; };
        return destination;
    };
    const std::vector<TFleetResult> results = TFleet(plan).Run();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Grade, TJobGrade::Delivered);
    EXPECT_TRUE(taken == bytes);
    EXPECT_EQ(results[0].Bytes, 5000);
    EXPECT_EQ(results[0].Sha256, Sha256Hex(bytes));
}

TEST(Fleet, FailedJobCountsOnlyTheBytesThatLeftThePort) {
    TTempDir dir;
    const std::string bytes = PatternBytes(size_t{100} * 1024, 1);
    TCapturePrinter printer;
    TScriptedSockets sockets;
    sockets.PassSends = 1;
    sockets.FailSendWith = {10053};
    const std::vector<TFleetResult> results =
        TFleet(PlanFor({At(printer)}, {dir.Write("a.prn", bytes)}, 1)).Run();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Grade, TJobGrade::Failed);
    EXPECT_EQ(results[0].Error, "Error Write 127.0.0.1. Software caused connection abort (10053)");
    EXPECT_EQ(results[0].Bytes, 65536);
    EXPECT_EQ(results[0].Sha256, Sha256Hex(bytes.substr(0, 65536)));
}

TEST(Fleet, EveryPrinterGetsEveryFileByteExactInOrder) {
    TTempDir dir;
    const std::string a = PatternBytes(300000, 1), b = PatternBytes(1025, 2);
    const std::vector<std::string> files{dir.Write("a.prn", a), dir.Write("b.prn", b)};
    std::vector<std::unique_ptr<TCapturePrinter>> printers;
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        printers.push_back(std::make_unique<TCapturePrinter>());
        names.push_back(At(*printers.back()));
    }
    size_t reported = 0;
    TFleetPlan plan = PlanFor(names, files, 2);
    plan.OnResult = [&](const TFleetResult&) { ++reported; };
    const std::vector<TFleetResult> results = TFleet(plan).Run();
    ASSERT_EQ(results.size(), 10u);
    EXPECT_EQ(reported, 10u);
    for (size_t p = 0; p < printers.size(); ++p) {
        ASSERT_TRUE(printers[p]->WaitForJobs(2)) << p;
        EXPECT_EQ(printers[p]->Job(0), a) << p;
        EXPECT_EQ(printers[p]->Job(1), b) << p;
        for (size_t j = 0; j < 2; ++j) {
            const TFleetResult& r = results[p * 2 + j];
            EXPECT_EQ(r.Destination, names[p]);
            EXPECT_EQ(r.Job.FileName, files[j]);
            EXPECT_EQ(r.Grade, TJobGrade::Delivered) << r.Error;
            EXPECT_EQ(r.Error, "");
            EXPECT_EQ(r.Bytes, static_cast<int64_t>(printers[p]->JobSize(j)));
            EXPECT_EQ(r.Sha256, Sha256Hex(printers[p]->Job(j)));
        }
    }
}

// Counts the destinations that are open (from Open to Close or Abort), in all and per printer,
// and the threads that open them. Each Open waits, bounded, until the limit's number of printers
// are open at once: a fleet that served fewer at a time never gets there and shows it in the
// greatest count, and one that started more workers than the limit has them open too.
struct TOpenCounter {
    std::mutex Mutex;
    std::condition_variable Changed;
    size_t Limit = 0;
    size_t Open = 0, MostOpen = 0;
    std::map<std::string, int> OpenAt, MostOpenAt;
    bool Reached = false;
    std::set<std::thread::id> Threads;

    void Opened(const std::string& name) {
        std::unique_lock lock(Mutex);
        Threads.insert(std::this_thread::get_id());
        MostOpen = std::max(MostOpen, ++Open);
        MostOpenAt[name] = std::max(MostOpenAt[name], ++OpenAt[name]);
        Reached = Reached || Open == Limit;
        Changed.notify_all();
        Changed.wait_for(lock, 10s, [this] { return Reached; });
    }
    void Ended(const std::string& name) {
        const std::lock_guard guard(Mutex);
        --Open;
        --OpenAt[name];
    }
};

class TCountedDestination final : public TPrinterObj {
public:
    TCountedDestination(const std::string& name, TOpenCounter& counter)
        : FName(name), FInner(name), FCounter(counter) {}
    bool Open() override {
        FCounter.Opened(FName);
        FOpen = FInner.Open();
        if (!FOpen)
            FCounter.Ended(FName);
        return FOpen;
    }
    void Close() override {
        End();
        FInner.Close();
    }
    void Abort() noexcept override {
        End();
        FInner.Abort();
    }
    void Write(const void* buffer, int32_t count, int32_t& done) override {
        FInner.Write(buffer, count, done);
    }

private:
    // Counted as ended before the inner Close returns: the next job only starts after it.
    void End() {
        if (std::exchange(FOpen, false))
            FCounter.Ended(FName);
    }
    std::string FName;
    TPrinterIP FInner;
    TOpenCounter& FCounter;
    bool FOpen = false;
};

TEST(Fleet, ServesAtMostTheLimitAtOnceAndEachPrinterOneJobAtATime) {
    TTempDir dir;
    const std::vector<std::string> files{dir.Write("a.prn", PatternBytes(20000, 1)),
                                         dir.Write("b.prn", PatternBytes(3000, 2))};
    std::vector<std::unique_ptr<TCapturePrinter>> printers;
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i) {
        printers.push_back(std::make_unique<TCapturePrinter>());
        names.push_back(At(*printers.back()));
    }
    // The same printer named twice is one printer: its jobs never overlap, also when the two
    // names come one after the other and two workers would take them at once.
    names.insert(names.begin() + 1, names.front());
    TOpenCounter counter;
    counter.Limit = 3;
    TFleetPlan plan = PlanFor(names, files, counter.Limit);
    plan.MakeDestination = [&](size_t index) {
        return std::make_unique<TCountedDestination>(names.at(index), counter);
    };
    const std::vector<TFleetResult> results = TFleet(plan).Run();
    for (const TFleetResult& r : results)
        EXPECT_EQ(r.Grade, TJobGrade::Delivered) << r.Destination << ": " << r.Error;
    EXPECT_EQ(counter.MostOpen, counter.Limit);
    EXPECT_EQ(counter.Threads.size(), counter.Limit);
    for (const auto& [name, most] : counter.MostOpenAt)
        EXPECT_EQ(most, 1) << name;
    EXPECT_EQ(printers.front()->ConnectionCount(), 4u);
    for (size_t p = 1; p < printers.size(); ++p)
        EXPECT_EQ(printers[p]->ConnectionCount(), 2u) << p;
}

// A cancel while every printer holds a job ends each connection, and a connect that waits for a
// silent printer; what each printer got and that the later jobs were not sent is in the results.
TEST(Fleet, CancelEndsEveryConnectionAndReportsEachPrinter) {
    TTempDir dir;
    const std::vector<std::string> files{dir.Write("big.prn", PatternBytes(32 << 20, 1)),
                                         dir.Write("b.prn", "later")};
    TCaptureOptions paused;
    paused.Paused = true;
    paused.KeepBytes = false;
    std::vector<std::unique_ptr<TCapturePrinter>> printers;
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        printers.push_back(std::make_unique<TCapturePrinter>(paused));
        names.push_back(At(*printers.back()));
    }
    const TSilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    names.push_back("IP:127.0.0.1:" + std::to_string(silent.Port()));
    // The caller's hook cancels once every printer has its connection and the silent one's job
    // has started (its connect may not have begun: it then begins into the cancel).
    TFleetPlan plan = PlanFor(names, files, 5);
    std::atomic<size_t> made = 0;
    plan.MakeDestination = [names, &made](size_t index) {
        ++made;
        return std::make_unique<TPrinterIP>(names.at(index));
    };
    const TScopedWaitHook cancelWhenAllConnected([&] {
        for (const auto& printer : printers)
            if (printer->ConnectionCount() == 0)
                return TWaitVerdict::Continue;
        return made < names.size() ? TWaitVerdict::Continue : TWaitVerdict::Abandon;
    });
    TFleet fleet(plan);
    const std::vector<TFleetResult> results = fleet.Run();
    EXPECT_TRUE(fleet.Canceled());
    for (size_t p = 0; p < printers.size(); ++p) {
        printers[p]->SetPaused(false);
        EXPECT_TRUE(printers[p]->WaitForJobs(1)) << p;
        const TFleetResult& first = results[p * 2];
        EXPECT_EQ(first.Grade, TJobGrade::Failed);
        EXPECT_EQ(first.Error, "Canceled by user");
        EXPECT_TRUE(first.Started);
        EXPECT_LT(first.Bytes, 32 << 20);
        const TFleetResult& second = results[p * 2 + 1];
        EXPECT_FALSE(second.Started);
        EXPECT_EQ(second.Error, "Canceled by user; not sent");
        EXPECT_EQ(second.Size, 5); // what it would have sent
        EXPECT_EQ(first.Size, int64_t{32} << 20);
        EXPECT_EQ(printers[p]->ConnectionCount(), 1u);
        EXPECT_TRUE(printers[p]->EndedByReset(0)) << p << ": a cut job must not end in order";
    }
    // The connect gave up at the cancel, not at its own bound.
    EXPECT_EQ(results[8].Error, "Canceled by user");
    EXPECT_EQ(results[9].Error, "Canceled by user; not sent");
}

} // namespace
