#pragma once

#include "JobRequest.h"
#include "destinations/DestinationName.h"
#include "destinations/PrinterObj.h"
#include "destinations/Proof.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// How many printers a fleet serves at once unless told otherwise: enough to keep a desktop's
// link busy, few enough that its descriptors and threads stay modest.
constexpr size_t DefaultFleetParallel = 8;

// What one job did at one destination.
struct TFleetResult {
    size_t DestinationIndex = 0;
    size_t JobIndex = 0;
    std::string Destination; // as the caller named it
    TJobRequest Job;
    // The grade the destination's Close proved; Failed when the job did not go through.
    TJobGrade Grade = TJobGrade::Failed;
    TJobOutcome Outcome;
    int64_t Size = -1;    // the file's size before it was sent; -1: not known (a macro)
    bool Started = false; // the job ran (false: not sent, for a cancel or an earlier failure)
    int64_t Bytes = 0;    // what the destination took, also of a job that failed
    std::string Sha256;   // of exactly those bytes, in the order taken; empty: not hashed
    std::chrono::milliseconds Time{0};
    std::chrono::system_clock::time_point Finished;
    std::string Error; // the error text; empty when the job went through
    // The failure itself, for a caller that tells kinds apart; none for a job that was not sent
    // (its cause is the cancel, or the failure of the printer's job before it).
    std::exception_ptr Exception;
};

// What a fleet is to do. Each destination's run is built by the one destination factory from
// Targets (or, without them, from each name parsed as typed), with the proof asked for, as a run
// to one destination would be; MakeDestination, when set, builds them instead. It runs on a
// worker's thread, as does OnResult, which the fleet calls for one result at a time, as each job
// ends.
struct TFleetPlan {
    std::vector<std::string> Destinations; // the names, as the reports give them
    std::vector<TDestinationName> Targets; // empty, or one for each name
    TProofOptions Proof;
    std::vector<TJobRequest> Jobs;
    size_t Parallel = DefaultFleetParallel;
    // Whether the results carry the SHA-256 of each job's bytes: hashing costs a core's time
    // per few hundred megabytes, which a run that reports no hash need not spend.
    bool HashBytes = true;
    std::function<std::unique_ptr<TPrinterObj>(size_t destination)> MakeDestination;
    std::function<void(const TFleetResult&)> OnResult;
};

// Every job to every destination. Each printer gets the jobs in order, one connection at a time
// (the next job opens only once the one before was delivered or failed), on worker threads, at
// most Parallel printers at once; a destination named twice is one printer, served by one
// worker. A job that fails is not sent again (the printer may have printed part of it) and the
// printer's later jobs are not sent: the results say which printers need which jobs again.
class TFleet {
public:
    explicit TFleet(TFleetPlan plan);
    TFleet(const TFleet&) = delete;
    TFleet& operator=(const TFleet&) = delete;
    // Cancels what still runs and waits for the workers.
    ~TFleet();

    // Once: serves every printer and returns one result per destination and job, in the order of
    // the plan (destination first). The caller's thread waits in slices and runs its wait hook
    // between them; a hook that gives the wait up cancels the fleet, and the run returns once
    // every worker has ended its job. Every wait of the workers is bounded, so the run is too.
    std::vector<TFleetResult> Run();

    // From any thread: every worker's waits are given up at their next slice, the jobs that run
    // end as cancelled, and the jobs not started are not sent.
    void Cancel() { FCancel = true; }
    bool Canceled() const { return FCancel; }

private:
    void Serve();
    void ServePrinter(const std::vector<size_t>& listings);
    TFleetResult RunJob(size_t destination, size_t job);
    std::unique_ptr<TPrinterObj> MakeDestination(size_t destination) const;
    void Finish(TFleetResult result);

    TFleetPlan FPlan;
    // The printers: each the indices of the destinations that name it.
    std::vector<std::vector<size_t>> FPrinters;
    std::atomic<bool> FCancel{false};
    std::atomic<size_t> FNextPrinter{0};
    std::mutex FMutex;
    std::condition_variable FChanged;
    size_t FWorkersDone = 0;
    std::vector<TFleetResult> FResults;
};
