#include "SpoolerProof.h"

#include "SendJobs.h"
#include "SendUsage.h"
#include "destinations/PrinterObj.h"
#include "destinations/SpoolerState.h"
#include "platform/ErrorCodes.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace {

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text.empty() ? "none" : text;
}

void Say(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "kestrolyn-send: %s\n", WithFullStop(text).c_str());
}

// The printer's state as the scheduler tells it; 0, or the exit status once the error that
// kept it from telling was reported.
int AskSpoolerPrinter(const std::string& printer, TSpoolPrinterStatus& status, std::FILE* errors) {
    try {
        status = SpoolerPrinterStatus(printer);
    } catch (const std::exception& error) {
        Say(errors, error.what());
        return ExitStatusFor(error, false);
    }
    return SendDelivered;
}

} // namespace

int ChooseDefaultSpooler(TSendRequest& request, std::FILE* errors) {
    if (request.Target.Kind != TSendTarget::TKind::Spooler || !request.Target.Name.empty())
        return SendDelivered;
    ISpoolerApi& spooler = SpoolerApi();
    std::string name;
    if (spooler.GetDefaultPrinterA(name) && !name.empty()) {
        request.Target.Name = name;
        if (request.DefaultDestination)
            request.Targets.front().Name = name;
        return SendDelivered;
    }
    const uint32_t code = spooler.GetLastError();
    if (code == ERROR_OPERATION_ABORTED) {
        Say(errors, "Canceled by user");
        return SendCanceled;
    }
    // Without a default the first FILE stays what it always was: a DESTINATION refused.
    if (request.DefaultDestination) {
        std::fprintf(errors, "kestrolyn-send: %s\n%s",
                     RegularFileDestinationText(request.Files.front()).c_str(),
                     SendTryHelpText().c_str());
        return SendUsage;
    }
    Say(errors, "Error GetDefaultPrinter. " + TrimMessageEnd(spooler.LastErrorText()) + " (" +
                    std::to_string(code) + ")");
    return SendPrinterError;
}

std::string SpoolerRequestId(const std::string& printer, uint32_t jobId) {
    return printer + "-" + std::to_string(jobId);
}

int FinishSpoolerJob(const TSendRequest& request, const TJobOutcome& outcome, std::FILE* out,
                     std::FILE* errors) {
    const std::string& printer = request.Target.Name;
    const std::string id = SpoolerRequestId(printer, outcome.JobId);
    // A macro is data of no file, as lp counts its standard input.
    std::fprintf(out, "request id is %s (%d file(s))\n", id.c_str(), request.Macro ? 0 : 1);
    std::fflush(out);
    TJobOutcome verdict = outcome;
    bool confirmed = false;
    // A job held now may be released within the bound: it is waited for too.
    if (request.Confirm) {
        const TSpoolVerdict waited = AwaitSpooledJob(
            printer, outcome.JobId,
            std::chrono::duration_cast<std::chrono::milliseconds>(request.ConfirmBound));
        if (waited.Outcome.Grade == TJobGrade::Failed)
            throw EPrinterError("Error Confirm " + printer + ". The scheduler did not print " + id +
                                ": " + waited.Outcome.Detail);
        verdict = waited.Outcome;
        confirmed = waited.Ended;
        if (!waited.Known) {
            Say(errors, id + " delivered, not confirmed: " + verdict.Detail);
            return SendUnconfirmed;
        }
    }
    if (verdict.Grade == TJobGrade::Queued) {
        Say(errors, id + " queued: " + verdict.Detail);
        return SendQueued;
    }
    if (!request.Confirm)
        return SendDelivered;
    if (!confirmed) {
        Say(errors, id + " delivered, not confirmed: still processing after " +
                        std::to_string(request.ConfirmBound.count()) + " s");
        return SendUnconfirmed;
    }
    // The scheduler's word that it finished the job, not the printer's that paper came out.
    Say(errors, id + " completed by the scheduler");
    return SendDelivered;
}

int ShowSpoolerStatus(const std::string& printer, std::FILE* out, std::FILE* errors) {
    TSpoolPrinterStatus status;
    if (const int failed = AskSpoolerPrinter(printer, status, errors))
        return failed;
    std::fprintf(out, "printer %s: %s, %s\n", printer.c_str(), SpoolPrinterStateName(status.State),
                 status.AcceptingJobs ? "accepting jobs" : "not accepting jobs");
    std::fprintf(out, "reasons: %s\n", Joined(status.Reasons).c_str());
    if (!status.Message.empty())
        std::fprintf(out, "message: %s\n", status.Message.c_str());
    if (const std::vector<std::string> attention = AttentionReasons(status); !attention.empty())
        std::fprintf(out, "needs attention: %s\n", Joined(attention).c_str());
    return std::fflush(out) == 0 ? SendDelivered : SendFailed;
}

int CheckSpoolerPrinter(const std::string& printer, bool force, std::FILE* errors) {
    TSpoolPrinterStatus status;
    if (const int failed = AskSpoolerPrinter(printer, status, errors))
        return failed;
    const std::vector<std::string> attention = AttentionReasons(status);
    if (attention.empty())
        return SendDelivered;
    if (force) {
        Say(errors, "The printer " + printer + " needs attention (" + Joined(attention) +
                        "); sending all the same (--force)");
        return SendDelivered;
    }
    Say(errors, "The printer " + printer + " needs attention (" + Joined(attention) +
                    "); nothing was sent");
    return SendNeedsAttention;
}
