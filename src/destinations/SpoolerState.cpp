#include "SpoolerState.h"

#include "PrinterObj.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/Waits.h"

#include <algorithm>
#include <thread>

namespace {

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

// "what (reasons): message", each part where there is one.
std::string Described(std::string what, const std::vector<std::string>& reasons,
                      const std::string& message) {
    if (!reasons.empty())
        what += " (" + Joined(reasons) + ")";
    if (!message.empty())
        what += ": " + message;
    return what;
}

bool Has(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

EPrinterError SpoolerFailure(const std::string& operation, const std::string& printer) {
    ISpoolerApi& spooler = SpoolerApi();
    const uint32_t code = spooler.GetLastError();
    std::string reason = TrimMessageEnd(spooler.LastErrorText());
    if (reason.empty())
        reason = SysErrorMessage(static_cast<int>(code));
    return EPrinterError("Error " + operation + " " + printer + ". " + reason + " (" +
                         std::to_string(code) + ")");
}

// A printer opened only to be asked about; released on every way out.
class TAskedPrinter {
public:
    explicit TAskedPrinter(const std::string& name) : FName(name) {
        if (!SpoolerApi().OpenPrinterA(name, FHandle) || FHandle == 0) {
            FHandle = 0;
            throw SpoolerFailure("Open", name);
        }
    }
    TAskedPrinter(const TAskedPrinter&) = delete;
    TAskedPrinter& operator=(const TAskedPrinter&) = delete;
    ~TAskedPrinter() {
        try {
            SpoolerApi().ClosePrinter(FHandle);
        } catch (...) {
            // A release has nothing to report.
        }
    }
    TPrinterHandle PrinterHandle() const { return FHandle; }
    // A question the user gave up is the cancel asked for; any other failure names the printer.
    [[noreturn]] void Failed(const std::string& operation) const {
        if (SpoolerApi().GetLastError() == ERROR_OPERATION_ABORTED)
            throw Exception("Canceled by user");
        throw SpoolerFailure(operation, FName);
    }

private:
    std::string FName;
    TPrinterHandle FHandle = 0;
};

// Waits limit, or until the bound ends, in slices that run the wait hook.
void Pause(std::chrono::milliseconds limit, const TWaitBound& bound) {
    const TWaitBound pause = TWaitBound::After(limit);
    while (!pause.Expired() && !bound.Expired()) {
        std::this_thread::sleep_for(std::min(pause.NextSlice(), bound.NextSlice()));
        if (RunWaitHook() == TWaitVerdict::Abandon)
            throw Exception("Canceled by user");
    }
}

} // namespace

const char* SpoolJobStateName(TSpoolJobState state) {
    switch (state) {
    case TSpoolJobState::Pending:
        return "pending";
    case TSpoolJobState::Held:
        return "held";
    case TSpoolJobState::Processing:
        return "processing";
    case TSpoolJobState::Stopped:
        return "stopped";
    case TSpoolJobState::Completed:
        return "completed";
    case TSpoolJobState::Cancelled:
        return "cancelled";
    case TSpoolJobState::Aborted:
        return "aborted";
    }
    return "unknown";
}

const char* SpoolPrinterStateName(TSpoolPrinterState state) {
    switch (state) {
    case TSpoolPrinterState::Idle:
        return "idle";
    case TSpoolPrinterState::Processing:
        return "processing";
    case TSpoolPrinterState::Stopped:
        return "stopped";
    }
    return "unknown";
}

TJobOutcome JudgeSpooledJob(uint32_t jobId, const TSpoolJobStatus& job,
                            const TSpoolPrinterStatus& printer) {
    TJobOutcome outcome;
    outcome.JobId = jobId;
    switch (job.State) {
    case TSpoolJobState::Cancelled:
    case TSpoolJobState::Aborted:
        outcome.Grade = TJobGrade::Failed;
        outcome.Detail =
            Described(std::string("job ") + SpoolJobStateName(job.State), job.Reasons, job.Message);
        return outcome;
    case TSpoolJobState::Held:
    case TSpoolJobState::Stopped:
        outcome.Grade = TJobGrade::Queued;
        outcome.Detail =
            Described(std::string("job ") + SpoolJobStateName(job.State), job.Reasons, job.Message);
        return outcome;
    case TSpoolJobState::Completed:
        outcome.Detail = "completed by the scheduler";
        return outcome;
    case TSpoolJobState::Pending:
    case TSpoolJobState::Processing:
        break;
    }
    if (printer.State != TSpoolPrinterState::Stopped)
        return outcome;
    // A queue an administrator disabled is stopped with the reason "paused"; any other stop is
    // the printer's or its backend's.
    std::vector<std::string> reasons = printer.Reasons;
    const bool disabled = Has(reasons, "paused");
    std::erase(reasons, std::string("paused"));
    // The scheduler's default words for a disabled queue say nothing more.
    const bool saysMore = !printer.Message.empty() && UpperCaseAscii(printer.Message) != "PAUSED";
    outcome.Grade = TJobGrade::Queued;
    outcome.Detail = Described(disabled ? "queue disabled" : "printer stopped", reasons,
                               saysMore ? printer.Message : std::string());
    return outcome;
}

std::vector<std::string> AttentionReasons(const TSpoolPrinterStatus& printer) {
    static const char* const needsAPerson[] = {
        "media-empty",      "media-needed",       "media-jam",   "door-open",
        "cover-open",       "interlock-open",     "toner-empty", "marker-supply-empty",
        "output-area-full", "input-tray-missing", "offline",
    };
    std::vector<std::string> found;
    for (const std::string& reason : printer.Reasons) {
        std::string base = reason;
        std::string suffix;
        for (const char* end : {"-error", "-warning", "-report"}) {
            if (base.size() > std::char_traits<char>::length(end) && base.ends_with(end)) {
                suffix = end;
                base.resize(base.size() - suffix.size());
                break;
            }
        }
        const bool severe =
            suffix.empty() || suffix == "-error" || (suffix == "-report" && base == "offline");
        if (severe && std::find(std::begin(needsAPerson), std::end(needsAPerson), base) !=
                          std::end(needsAPerson))
            found.push_back(reason);
    }
    return found;
}

TSpoolVerdict AwaitSpooledJob(const std::string& printer, uint32_t jobId,
                              std::chrono::milliseconds bound,
                              std::chrono::milliseconds pollEvery) {
    const TWaitBound limit = TWaitBound::After(bound);
    ISpoolerApi& spooler = SpoolerApi();
    const TAskedPrinter asked(printer);
    TSpoolVerdict verdict;
    for (;;) {
        TSpoolJobStatus job;
        if (!spooler.GetJobA(asked.PrinterHandle(), jobId, job)) {
            if (spooler.GetLastError() != ERROR_INVALID_PARAMETER)
                asked.Failed("GetJob");
            // Gone from the spooler's list (on Windows, printed and removed, or deleted): the
            // bytes were taken, and nothing more can be proven.
            verdict.Known = false;
            verdict.Outcome.JobId = jobId;
            verdict.Outcome.Detail = "the spooler no longer lists the job";
            return verdict;
        }
        verdict.State = job.State;
        verdict.Ended = job.State == TSpoolJobState::Completed ||
                        job.State == TSpoolJobState::Cancelled ||
                        job.State == TSpoolJobState::Aborted;
        if (verdict.Ended || limit.Expired()) {
            TSpoolPrinterStatus state;
            if (!spooler.GetPrinterA(asked.PrinterHandle(), state))
                asked.Failed("GetPrinter");
            verdict.Outcome = JudgeSpooledJob(jobId, job, state);
            // Still waiting for its turn at the bound: the scheduler holds it.
            if (job.State == TSpoolJobState::Pending &&
                verdict.Outcome.Grade == TJobGrade::Delivered) {
                verdict.Outcome.Grade = TJobGrade::Queued;
                verdict.Outcome.Detail = Described("job pending", job.Reasons, job.Message);
            }
            return verdict;
        }
        Pause(pollEvery, limit);
    }
}

TSpoolPrinterStatus SpoolerPrinterStatus(const std::string& printer) {
    const TAskedPrinter asked(printer);
    TSpoolPrinterStatus status;
    if (!SpoolerApi().GetPrinterA(asked.PrinterHandle(), status))
        asked.Failed("GetPrinter");
    return status;
}
