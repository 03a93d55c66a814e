#pragma once

#include "JobOutcome.h"
#include "platform/Spooler.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// What the spooler's states say about a job that reached it and about a printer before a job:
// the words a report uses, and the waits for the scheduler's verdict.

// "pending", "held", "processing", "stopped", "completed", "cancelled", "aborted".
const char* SpoolJobStateName(TSpoolJobState state);
// "idle", "processing", "stopped".
const char* SpoolPrinterStateName(TSpoolPrinterState state);

// A job every byte of which the spooler took, judged by its state and its printer's: Queued when
// the spooler holds it ("job held", "job stopped", "queue disabled", "printer stopped", with the
// spooler's reasons and words), Failed when it ended unprinted (cancelled, aborted), else
// Delivered. The job number is kept in every case.
TJobOutcome JudgeSpooledJob(uint32_t jobId, const TSpoolJobStatus& job,
                            const TSpoolPrinterStatus& printer);

// Whether the printer's reasons say that a person must act before it prints: paper out or
// needed, a jam, an open door or cover, no toner, a full output bin, off-line. A reason counts
// with no severity suffix or with "-error"; a "-warning" never does (the printer still prints),
// a "-report" only for "offline" (the scheduler's backends say "offline-report" of a printer that
// does not answer). The reasons that count, in order; none: the printer may be sent to.
std::vector<std::string> AttentionReasons(const TSpoolPrinterStatus& printer);

// What a wait for the scheduler's verdict on a job ended with.
struct TSpoolVerdict {
    TJobOutcome Outcome; // Delivered, Queued or Failed, with its Detail
    bool Ended = false;  // the scheduler finished the job (completed, cancelled, aborted)
    TSpoolJobState State = TSpoolJobState::Pending; // the last state seen
    bool Known = true; // false: the spooler no longer knows the job, nothing was proven
};

// Waits, at most bound, in slices that run the wait hook, for the spooler to finish the job of
// printer: completed (Delivered, "completed by the scheduler"), cancelled or aborted (Failed, the
// state and the reasons). At the bound a job still held, stopped or pending is Queued with the
// reason; one still processing stays Delivered, not Ended. Asks every pollEvery. Raises
// EPrinterError when the printer cannot be asked, and Exception "Canceled by user" when the hook
// gave the wait up.
TSpoolVerdict AwaitSpooledJob(const std::string& printer, uint32_t jobId,
                              std::chrono::milliseconds bound,
                              std::chrono::milliseconds pollEvery = std::chrono::milliseconds(200));

// The printer's state as the spooler reports it; raises EPrinterError naming the printer and the
// reason when it cannot be asked.
TSpoolPrinterStatus SpoolerPrinterStatus(const std::string& printer);
