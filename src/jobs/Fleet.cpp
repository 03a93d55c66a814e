#include "Fleet.h"

#include "PrintRun.h"
#include "destinations/DestinationFactory.h"
#include "destinations/ForwardingDestination.h"
#include "platform/Sha256.h"
#include "platform/Waits.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The observer of a worker's jobs: there is no one to show progress to and no message loop, and
// the fleet's cancel is the only one, confirmed by whoever asked for it. A run's reset of the
// cancel flag does not reach the fleet: one printer's new job must not undo a cancel of all.
class TWorkerObserver final : public IJobObserver {
public:
    explicit TWorkerObserver(const std::atomic<bool>& cancel) : FCancel(cancel) {}

    void SetProgress(int /*percent*/) override {}
    void BytesTaken(int32_t /*count*/) override {}
    void ProcessMessages() override {}
    bool CancelRequested() const override { return FCancel; }
    void SetCancelRequested(bool /*requested*/) override {}
    bool ConfirmCancel() override { return FCancel; }

private:
    const std::atomic<bool>& FCancel;
};

// What a destination took: counted and hashed as the bytes leave it, so that the result says
// what the printer has even of a job that failed half-way. The file is streamed, never held.
struct TTally {
    bool Opened = false;
    bool Hashing = true;
    int64_t Bytes = 0;
    TSha256 Hash;
};

class TTallyingDestination final : public TForwardingDestination {
public:
    TTallyingDestination(std::unique_ptr<TPrinterObj> destination, TTally& tally)
        : TForwardingDestination(std::move(destination)), FTally(tally) {}

    bool Open() override { return FTally.Opened = TForwardingDestination::Open(); }
    void Write(const void* buffer, int32_t count, int32_t& done) override {
        done = 0;
        TForwardingDestination::Write(buffer, count, done);
        const int32_t taken = std::clamp(done, 0, count);
        FHeld.append(static_cast<const char*>(buffer), static_cast<size_t>(taken));
        Settle(Gathered());
    }
    bool Flush() override {
        const bool flushed = TForwardingDestination::Flush();
        Settle(Gathered());
        return flushed;
    }
    // A Close that went through sent everything; one that failed, and Abort, leave the bytes
    // still held uncounted: the printer never got them.
    void Close() override {
        TForwardingDestination::Close();
        Settle(0);
    }

private:
    // The bytes the destination no longer holds went on to the printer: they are counted.
    void Settle(size_t stillHeld) {
        if (FHeld.size() <= stillHeld)
            return;
        const size_t gone = FHeld.size() - stillHeld;
        FTally.Bytes += static_cast<int64_t>(gone);
        if (FTally.Hashing)
            FTally.Hash.Update(FHeld.data(), gone);
        FHeld.erase(0, gone);
    }

    TTally& FTally;
    // Taken by Write and held by the destination (a network port gathers up to 64 KiB).
    std::string FHeld;
};

TFleetResult NotSent(std::string error, bool hashed) {
    TFleetResult result;
    result.Error = std::move(error);
    if (hashed)
        result.Sha256 = TSha256().HexDigest();
    // No failure of its own: the cancel or the earlier job's failure is the cause.
    return result;
}

// The size of a file job's file as it is now; -1 for a macro, or a file whose size is not known.
int64_t FileSize(const TJobRequest& job) {
    if (job.Kind != TJobRequest::TKind::File)
        return -1;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(job.FileName, error);
    return error ? -1 : static_cast<int64_t>(size);
}

} // namespace

TFleet::TFleet(TFleetPlan plan) : FPlan(std::move(plan)) {
    FPlan.Parallel = std::max<size_t>(FPlan.Parallel, 1);
    std::map<std::string, size_t> printerOf;
    for (size_t i = 0; i < FPlan.Destinations.size(); ++i) {
        const auto [at, added] = printerOf.try_emplace(FPlan.Destinations[i], FPrinters.size());
        if (added)
            FPrinters.emplace_back();
        FPrinters[at->second].push_back(i);
    }
    FResults.resize(FPlan.Destinations.size() * FPlan.Jobs.size());
}

TFleet::~TFleet() {
    // Run joins its workers before it returns, also on its way out by an exception.
    FCancel = true;
}

std::vector<TFleetResult> TFleet::Run() {
    const size_t wanted = std::min(FPlan.Parallel, FPrinters.size());
    std::vector<std::thread> workers;
    const auto joinAll = [&] {
        for (std::thread& worker : workers)
            worker.join();
    };
    for (size_t i = 0; i < wanted; ++i) {
        try {
            workers.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for serve the same printers, only fewer at once.
            if (!workers.empty())
                break;
            throw;
        }
    }
    try {
        std::unique_lock lock(FMutex);
        while (
            !FChanged.wait_for(lock, WaitSlice, [&] { return FWorkersDone == workers.size(); })) {
            lock.unlock();
            if (RunWaitHook() == TWaitVerdict::Abandon)
                Cancel();
            lock.lock();
        }
    } catch (...) {
        // A hook that raised: the workers end their jobs as cancelled before it goes on.
        Cancel();
        joinAll();
        throw;
    }
    joinAll();
    return std::move(FResults);
}

void TFleet::Serve() {
    // This thread's waits are given up once the fleet is cancelled.
    const TScopedWaitHook hook(
        [this] { return FCancel ? TWaitVerdict::Abandon : TWaitVerdict::Continue; });
    for (size_t next = FNextPrinter++; next < FPrinters.size(); next = FNextPrinter++)
        ServePrinter(FPrinters[next]);
    const std::lock_guard guard(FMutex);
    ++FWorkersDone;
    FChanged.notify_all();
}

void TFleet::ServePrinter(const std::vector<size_t>& listings) {
    bool failed = false;
    for (const size_t destination : listings) {
        for (size_t job = 0; job < FPlan.Jobs.size(); ++job) {
            TFleetResult result;
            if (FCancel)
                result = NotSent("Canceled by user; not sent", FPlan.HashBytes);
            else if (failed)
                result =
                    NotSent("Not sent: an earlier job to this printer failed", FPlan.HashBytes);
            else
                result = RunJob(destination, job);
            // Taken for a job that was not sent too: the report says what it would have sent.
            result.Size = FileSize(FPlan.Jobs[job]);
            result.DestinationIndex = destination;
            result.JobIndex = job;
            result.Destination = FPlan.Destinations[destination];
            result.Job = FPlan.Jobs[job];
            if (result.Grade == TJobGrade::Failed)
                failed = true;
            Finish(std::move(result));
        }
    }
}

TFleetResult TFleet::RunJob(size_t destination, size_t job) {
    TFleetResult result;
    const TJobRequest& what = FPlan.Jobs[job];
    TTally tally;
    tally.Hashing = FPlan.HashBytes;
    const auto start = std::chrono::steady_clock::now();
    try {
        TWorkerObserver observer(FCancel);
        std::unique_ptr<TPrinterObj> made = MakeDestination(destination);
        std::unique_ptr<TPrinterObj> tallied =
            made ? std::make_unique<TTallyingDestination>(std::move(made), tally) : nullptr;
        const std::optional<TJobOutcome> outcome = RunPrint(what, std::move(tallied), observer);
        if (!outcome)
            throw EPrinterError("Cannot open the printer " + FPlan.Destinations[destination]);
        result.Outcome = *outcome;
        result.Grade = outcome->Grade;
        if (result.Grade == TJobGrade::Failed) {
            result.Error = outcome->Detail.empty() ? "Failed" : outcome->Detail;
            result.Exception = std::make_exception_ptr(EPrinterError(result.Error));
        }
    } catch (const std::exception& error) {
        result.Grade = TJobGrade::Failed;
        result.Error = error.what();
        result.Exception = std::current_exception();
    } catch (...) {
        result.Grade = TJobGrade::Failed;
        result.Error = "Unknown failure";
        result.Exception = std::current_exception();
    }
    result.Started = tally.Opened;
    result.Bytes = tally.Bytes;
    if (FPlan.HashBytes)
        result.Sha256 = tally.Hash.HexDigest();
    result.Time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return result;
}

std::unique_ptr<TPrinterObj> TFleet::MakeDestination(size_t destination) const {
    if (FPlan.MakeDestination)
        return FPlan.MakeDestination(destination);
    if (!FPlan.Targets.empty())
        return CreateDestination(FPlan.Targets.at(destination), FPlan.Proof);
    return CreateDestination(ParseDestination(FPlan.Destinations[destination]), FPlan.Proof);
}

void TFleet::Finish(TFleetResult result) {
    result.Finished = std::chrono::system_clock::now();
    const std::lock_guard guard(FMutex);
    TFleetResult& kept = FResults[result.DestinationIndex * FPlan.Jobs.size() + result.JobIndex];
    kept = std::move(result);
    if (FPlan.OnResult) {
        // A report that fails must not end the worker with the printer half served.
        try {
            FPlan.OnResult(kept);
        } catch (...) {
        }
    }
}
