#include "SendStatus.h"

#include "SendJobs.h"
#include "SpoolerProof.h"
#include "destinations/PjlExchange.h"
#include "destinations/PrinterIP.h"
#include "platform/Text.h"

int ShowPrinterStatus(TSendRequest request, std::FILE* out, std::FILE* errors) {
    // A spooler printer's state is the scheduler's to tell; it speaks no PJL to us.
    if (request.Target.Kind == TDestinationSpec::TKind::Spooler) {
        if (const int status = ChooseDefaultSpooler(request, errors))
            return status;
        return ShowSpoolerStatus(request.Target.Name, out, errors);
    }
    const std::string name = request.Target.PortName();
    TPrinterIP printer(name);
    TPrinterStatusReport report;
    try {
        if (!printer.Open())
            return SendCanceled;
        report = AskPrinterStatus(printer, request.AnswerBound);
        // Once it answered, the question was taken; nothing else is sent that needs confirming.
        if (report.Answered)
            printer.Close();
        else
            printer.Abort();
    } catch (const std::exception& error) {
        printer.Abort();
        std::fprintf(errors, "kestrolyn-send: %s\n", WithFullStop(error.what()).c_str());
        return ExitStatusFor(error, false);
    }
    if (!report.Answered) {
        std::fprintf(errors, "kestrolyn-send: %s did not answer PJL within %g s.\n", name.c_str(),
                     static_cast<double>(request.AnswerBound.count()) / 1000.0);
        return SendUnconfirmed;
    }
    const TPjlStatus& status = report.Status;
    std::fprintf(out, "state: %s\n", ConditionName(status.Condition()));
    if (status.Code >= 0)
        std::fprintf(out, "code: %d\n", status.Code);
    if (!status.Display.empty())
        std::fprintf(out, "display: %s\n", EscapedText(status.Display).c_str());
    if (status.Online)
        std::fprintf(out, "online: %s\n", *status.Online ? "yes" : "no");
    if (!report.Model.empty())
        std::fprintf(out, "model: %s\n", EscapedText(report.Model).c_str());
    if (std::fflush(out) != 0)
        return SendFailed;
    return NeedsAttention(status.Condition()) ? SendNeedsAttention : SendDelivered;
}
