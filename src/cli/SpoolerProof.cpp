#include "SpoolerProof.h"

#include "SendJobs.h"
#include "SendUsage.h"
#include "destinations/PrinterObj.h"
#include "destinations/SpoolerProofPrinter.h"
#include "destinations/SpoolerState.h"
#include "jobs/FleetRecord.h"
#include "platform/ErrorCodes.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

#include <cstdlib>
#include <utility>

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

// Why the scheduler named no default printer, in the words lp would use.
struct TDefaultPrinterFault {
    std::string Text;
    bool NoDefault = false; // none is set, rather than one that cannot be had
};

// The variable that names the user's printer, as the scheduler's library reads them: LPDEST,
// then PRINTER (whose "lp" names none); empty when neither does. Only the scheduler's library
// reads them: the system spooler of Windows knows none.
std::pair<std::string, std::string> PrinterVariable() {
#ifdef _WIN32
    return {};
#else
    if (const char* value = std::getenv("LPDEST"); value && *value)
        return {"LPDEST", value};
    if (const char* value = std::getenv("PRINTER"); value && *value && std::string(value) != "lp")
        return {"PRINTER", value};
    return {};
#endif
}

// A scheduler that cannot be reached, or did not answer in time, says so in its own words.
TDefaultPrinterFault DefaultPrinterFault(uint32_t code, const std::string& why) {
    if (code == ERROR_INVALID_PRINTER_NAME) {
        // The library takes a printer a variable names over every other default: when that
        // one is unknown, so is the default.
        const auto [variable, value] = PrinterVariable();
        if (!variable.empty())
            return {"The " + variable + " variable names " + value +
                        ", which the print scheduler does not know",
                    false};
        return {"No default destination", true};
    }
    return {TrimMessageEnd(why), false};
}

} // namespace

int ChooseDefaultSpooler(TSendRequest& request, std::FILE* errors) {
    if (request.Target.Kind != TDestinationName::TKind::Spooler || !request.Target.Name.empty())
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
    const TDefaultPrinterFault fault = DefaultPrinterFault(code, spooler.LastErrorText());
    // FILEs alone with no default: there is no DESTINATION, as lp says.
    if (request.DefaultDestination && fault.NoDefault) {
        const std::string& first = request.Files.front();
        std::fprintf(errors, "kestrolyn-send: %s (to write into '%s', give it as 'file:%s')\n%s",
                     fault.Text.c_str(), first.c_str(), first.c_str(), SendTryHelpText().c_str());
        return SendUsage;
    }
    SayAsSend(errors, "Error GetDefaultPrinter. " + fault.Text + " (" + std::to_string(code) + ")");
    return SendPrinterError;
}

std::string SpoolerStatusJson(const std::string& printer, const TSpoolPrinterStatus& status) {
    std::string json = "{\"version\":" + std::to_string(JsonFormatVersion);
    json += ",\"destination\":" + JsonString("spooler:" + printer);
    json += ",\"kind\":\"spooler\"";
    json += ",\"printer\":" + JsonString(printer);
    json += ",\"state\":" + JsonString(SpoolPrinterStateName(status.State));
    json += ",\"accepting_jobs\":" + std::string(status.AcceptingJobs ? "true" : "false");
    json += ",\"reasons\":" + JsonStrings(status.Reasons);
    json += ",\"message\":" + (status.Message.empty() ? "null" : JsonString(status.Message));
    const std::vector<std::string> attention = AttentionReasons(status);
    json += ",\"needs_attention\":" + std::string(attention.empty() ? "false" : "true");
    json += ",\"attention_reasons\":" + JsonStrings(attention);
    return json + "}";
}

int ShowSpoolerStatus(const std::string& printer, bool json, std::FILE* out, std::FILE* errors) {
    TSpoolPrinterStatus status;
    if (const int failed = AskSpoolerPrinter(printer, status, errors))
        return failed;
    if (json) {
        std::fprintf(out, "%s\n", SpoolerStatusJson(printer, status).c_str());
        return std::fflush(out) == 0 ? SendDelivered : SendFailed;
    }
    std::fprintf(out, "printer %s: %s, %s\n", printer.c_str(), SpoolPrinterStateName(status.State),
                 status.AcceptingJobs ? "accepting jobs" : "not accepting jobs");
    std::fprintf(out, "reasons: %s\n", JoinedReasons(status.Reasons).c_str());
    if (!status.Message.empty())
        std::fprintf(out, "message: %s\n", status.Message.c_str());
    if (const std::vector<std::string> attention = AttentionReasons(status); !attention.empty())
        std::fprintf(out, "needs attention: %s\n", JoinedReasons(attention).c_str());
    return std::fflush(out) == 0 ? SendDelivered : SendFailed;
}
