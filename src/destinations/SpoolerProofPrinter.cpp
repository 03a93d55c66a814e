#include "SpoolerProofPrinter.h"

#include "SpoolerState.h"

std::string SpoolerRequestId(const std::string& printer, uint32_t jobId) {
    return printer + "-" + std::to_string(jobId);
}

std::string JoinedReasons(const std::vector<std::string>& reasons) {
    std::string text;
    for (const std::string& reason : reasons)
        text += (text.empty() ? "" : ", ") + reason;
    return text.empty() ? "none" : text;
}

TSpoolerProofPrinter::TSpoolerProofPrinter(std::unique_ptr<TPrinterWindows> printer,
                                           TProofOptions options)
    : TForwardingDestination(std::move(printer)),
      FPrinterName(static_cast<TPrinterWindows&>(Destination()).PrinterName()),
      FOptions(std::move(options)) {}

bool TSpoolerProofPrinter::Open() {
    FOutcome = TJobOutcome();
    // Asked before the document starts: a printer that needs attention gets no job at all.
    if (FOptions.Check)
        CheckState();
    return TForwardingDestination::Open();
}

void TSpoolerProofPrinter::CheckState() const {
    const std::vector<std::string> attention = AttentionReasons(SpoolerPrinterStatus(FPrinterName));
    if (attention.empty())
        return;
    const std::string state =
        "The printer " + FPrinterName + " needs attention (" + JoinedReasons(attention) + ")";
    if (!FOptions.Force)
        throw EPrinterNeedsAttention(state + "; nothing was sent");
    if (FOptions.Notice)
        FOptions.Notice(state + "; sending all the same (--force)");
}

void TSpoolerProofPrinter::Close() {
    TForwardingDestination::Close();
    const TJobOutcome taken = TForwardingDestination::Outcome();
    const std::string id = SpoolerRequestId(FPrinterName, taken.JobId);
    if (FOptions.OnSpooled)
        FOptions.OnSpooled(id);
    // A job held now may be released within the bound: it is waited for too.
    FOutcome = FOptions.Confirm ? AwaitVerdict(taken) : taken;
    if (FOutcome.Grade == TJobGrade::Queued)
        FOutcome.Detail = id + " queued: " + FOutcome.Detail;
    else if (FOptions.Confirm && !FOutcome.Confirmed)
        FOutcome.Detail = id + " delivered, not confirmed: " + FOutcome.Detail;
    else if (FOutcome.Confirmed)
        FOutcome.Detail = id + " completed by the scheduler";
}

TJobOutcome TSpoolerProofPrinter::AwaitVerdict(const TJobOutcome& taken) const {
    const std::string id = SpoolerRequestId(FPrinterName, taken.JobId);
    const TSpoolVerdict waited = AwaitSpooledJob(FPrinterName, taken.JobId, FOptions.ConfirmLimit);
    if (waited.Outcome.Grade == TJobGrade::Failed)
        throw EPrinterError("Error Confirm " + FPrinterName + ". The scheduler did not print " +
                            id + ": " + waited.Outcome.Detail);
    TJobOutcome outcome = waited.Outcome;
    outcome.JobId = taken.JobId;
    if (!waited.Known || outcome.Grade == TJobGrade::Queued)
        return outcome;
    // The scheduler's word that it finished the job, not the printer's that paper came out.
    outcome.Confirmed = waited.Ended;
    if (!waited.Ended)
        outcome.Detail =
            "still processing after " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(FOptions.ConfirmLimit).count()) +
            " s";
    return outcome;
}
