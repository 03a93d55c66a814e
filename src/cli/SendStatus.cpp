#include "SendStatus.h"

#include "SendJobs.h"
#include "SpoolerProof.h"
#include "destinations/PjlExchange.h"
#include "destinations/PrinterIP.h"
#include "jobs/FleetRecord.h"
#include "platform/Text.h"

std::string PjlStatusJson(const std::string& destination, const TPrinterStatusReport& report) {
    const TPjlStatus& status = report.Status;
    std::string json = "{\"version\":" + std::to_string(JsonFormatVersion);
    json += ",\"destination\":" + JsonString(destination);
    json += ",\"kind\":\"pjl\"";
    json += ",\"state\":" + JsonString(ConditionName(status.Condition()));
    json += ",\"code\":" + (status.Code < 0 ? "null" : std::to_string(status.Code));
    json += ",\"display\":" + (status.Display.empty() ? "null" : JsonString(status.Display));
    json += ",\"online\":" + std::string(!status.Online   ? "null"
                                         : *status.Online ? "true"
                                                          : "false");
    json += ",\"model\":" + (report.Model.empty() ? "null" : JsonString(report.Model));
    json += ",\"needs_attention\":" +
            std::string(NeedsAttention(status.Condition()) ? "true" : "false");
    return json + "}";
}

int ShowPrinterStatus(TSendRequest request, std::FILE* out, std::FILE* errors) {
    // A spooler printer's state is the scheduler's to tell; it speaks no PJL to us.
    if (request.Target.Kind == TDestinationSpec::TKind::Spooler) {
        if (const int status = ChooseDefaultSpooler(request, errors))
            return status;
        return ShowSpoolerStatus(request.Target.Name, request.Json, out, errors);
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
    if (request.Json) {
        std::fprintf(out, "%s\n",
                     PjlStatusJson(
                         request.Destinations.empty() ? name : request.Destinations.front(), report)
                         .c_str());
        return std::fflush(out) != 0                ? SendFailed
               : NeedsAttention(status.Condition()) ? SendNeedsAttention
                                                    : SendDelivered;
    }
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
