#include "SpoolerProof.h"

#include "SendJobs.h"
#include "SendUsage.h"
#include "destinations/PrinterObj.h"
#include "destinations/SpoolerProofPrinter.h"
#include "destinations/SpoolerState.h"
#include "platform/ErrorCodes.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace {

// The printer's state as the scheduler tells it; 0, or the exit status once the error that
// kept it from telling was reported.
int AskSpoolerPrinter(const std::string& printer, TSpoolPrinterStatus& status, std::FILE* errors) {
    try {
        status = SpoolerPrinterStatus(printer);
    } catch (const std::exception& error) {
        SayAsSend(errors, error.what());
        return ExitStatusFor(error, false);
    }
    return SendDelivered;
}

} // namespace

int ChooseDefaultSpooler(TSendRequest& request, std::FILE* errors) {
    if (request.Target.Kind != TDestinationSpec::TKind::Spooler || !request.Target.Name.empty())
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
        SayAsSend(errors, "Canceled by user");
        return SendCanceled;
    }
    // Without a default the first FILE stays what it always was: a DESTINATION refused.
    if (request.DefaultDestination) {
        std::fprintf(errors, "kestrolyn-send: %s\n%s",
                     RegularFileDestinationText(request.Files.front()).c_str(),
                     SendTryHelpText().c_str());
        return SendUsage;
    }
    SayAsSend(errors, "Error GetDefaultPrinter. " + TrimMessageEnd(spooler.LastErrorText()) + " (" +
                          std::to_string(code) + ")");
    return SendPrinterError;
}

int ShowSpoolerStatus(const std::string& printer, std::FILE* out, std::FILE* errors) {
    TSpoolPrinterStatus status;
    if (const int failed = AskSpoolerPrinter(printer, status, errors))
        return failed;
    std::fprintf(out, "printer %s: %s, %s\n", printer.c_str(), SpoolPrinterStateName(status.State),
                 status.AcceptingJobs ? "accepting jobs" : "not accepting jobs");
    std::fprintf(out, "reasons: %s\n", JoinedReasons(status.Reasons).c_str());
    if (!status.Message.empty())
        std::fprintf(out, "message: %s\n", status.Message.c_str());
    if (const std::vector<std::string> attention = AttentionReasons(status); !attention.empty())
        std::fprintf(out, "needs attention: %s\n", JoinedReasons(attention).c_str());
    return std::fflush(out) == 0 ? SendDelivered : SendFailed;
}
