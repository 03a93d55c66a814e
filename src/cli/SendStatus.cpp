#include "SendStatus.h"

#include "SendJobs.h"
#include "SpoolerProof.h"
#include "destinations/PjlExchange.h"
#include "destinations/PrinterIP.h"
#include "destinations/StatusCheck.h"
#include "jobs/FleetRecord.h"
#include "platform/Text.h"

#include <filesystem>
#include <fstream>
#include <optional>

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

std::string ZplStatusJson(const std::string& destination, const TZplHostStatus& status) {
    std::string json = "{\"version\":" + std::to_string(JsonFormatVersion);
    json += ",\"destination\":" + JsonString(destination);
    json += ",\"kind\":\"zpl\"";
    json += ",\"state\":" + JsonString(DescribeStatus(status));
    json += ",\"labels_remaining\":" + std::to_string(status.LabelsRemaining);
    json += ",\"formats_in_buffer\":" + std::to_string(status.FormatsInBuffer);
    json += ",\"needs_attention\":" + std::string(NeedsAttention(status) ? "true" : "false");
    return json + "}";
}

std::string EscPosStatusJson(const std::string& destination, const TEscPosStatus& status) {
    std::string json = "{\"version\":" + std::to_string(JsonFormatVersion);
    json += ",\"destination\":" + JsonString(destination);
    json += ",\"kind\":\"escpos\"";
    json += ",\"state\":" + JsonString(DescribeStatus(status));
    json += ",\"answers\":" + std::to_string(status.Answers);
    json += ",\"needs_attention\":" + std::string(NeedsAttention(status) ? "true" : "false");
    return json + "}";
}

TPrinterLanguage FileLanguageOf(const std::string& operand) {
    // Standard input, a pipe or a device gives its bytes once: what was read ahead here would be
    // missing from the job.
    std::error_code error;
    if (operand == "-" || !std::filesystem::is_regular_file(operand, error))
        return TPrinterLanguage::Unknown;
    std::ifstream file(operand, std::ios::binary);
    std::string first(LanguageSniffLength, '\0');
    file.read(first.data(), static_cast<std::streamsize>(first.size()));
    first.resize(static_cast<size_t>(file.gcount()));
    return DetectLanguage(first);
}

TPrinterLanguage StatusLanguageOf(const TSendRequest& request) {
    using TAsked = TSendRequest::TStatusLanguage;
    switch (request.Language) {
    case TAsked::Pjl:
        return TPrinterLanguage::Pjl;
    case TAsked::Zpl:
        return TPrinterLanguage::Zpl;
    case TAsked::EscPos:
        return TPrinterLanguage::EscPos;
    case TAsked::Auto:
        break;
    }
    if (request.Macro || request.Files.empty())
        return TPrinterLanguage::Pjl;
    const TPrinterLanguage language = FileLanguageOf(request.Files.front());
    return language == TPrinterLanguage::Zpl || language == TPrinterLanguage::EscPos
               ? language
               : TPrinterLanguage::Pjl;
}

namespace {

// What a label or receipt printer answered, ready to print: its JSON object and its lines.
struct TOwnStatus {
    bool NeedsAttention = false;
    std::string Json;
    std::string Lines;
};

std::optional<TOwnStatus> AskOwnStatus(TPrinterIP& printer, TPrinterLanguage language,
                                       const std::string& destination,
                                       std::chrono::milliseconds limit) {
    if (language == TPrinterLanguage::Zpl) {
        const TZplStatusReport report = AskZplStatus(printer, limit);
        if (!report.Answered)
            return std::nullopt;
        const TZplHostStatus& status = report.Status;
        return TOwnStatus{NeedsAttention(status), ZplStatusJson(destination, status),
                          "state: " + DescribeStatus(status) +
                              "\nlabels remaining: " + std::to_string(status.LabelsRemaining) +
                              "\nformats in buffer: " + std::to_string(status.FormatsInBuffer) +
                              "\n"};
    }
    const TEscPosStatusReport report = AskEscPosStatus(printer, limit);
    if (!report.Answered)
        return std::nullopt;
    const TEscPosStatus& status = report.Status;
    return TOwnStatus{NeedsAttention(status), EscPosStatusJson(destination, status),
                      "state: " + DescribeStatus(status) +
                          "\nanswers: " + std::to_string(status.Answers) + " of 4\n"};
}

// --status of a label or receipt printer, in its own language.
int ShowOwnStatus(const TSendRequest& request, TPrinterLanguage language, std::FILE* out,
                  std::FILE* errors) {
    const std::string name = request.Target.PortName();
    const std::string destination =
        request.Destinations.empty() ? name : request.Destinations.front();
    TPrinterIP printer(name);
    std::optional<TOwnStatus> answer;
    try {
        if (!printer.Open())
            return SendCanceled;
        answer = AskOwnStatus(printer, language, destination, request.AnswerBound);
        if (answer)
            printer.Close();
        else
            printer.Abort();
    } catch (const std::exception& error) {
        printer.Abort();
        std::fprintf(errors, "kestrolyn-send: %s\n", WithFullStop(error.what()).c_str());
        return ExitStatusFor(error, false);
    }
    if (!answer) {
        std::fprintf(errors, "kestrolyn-send: %s did not answer %s within %g s.\n", name.c_str(),
                     StatusChannelName(language),
                     static_cast<double>(request.AnswerBound.count()) / 1000.0);
        return SendUnconfirmed;
    }
    const std::string text = request.Json ? answer->Json + "\n" : answer->Lines;
    std::fputs(text.c_str(), out);
    if (std::fflush(out) != 0)
        return SendFailed;
    return answer->NeedsAttention ? SendNeedsAttention : SendDelivered;
}

} // namespace

int ShowPrinterStatus(TSendRequest request, std::FILE* out, std::FILE* errors) {
    // A spooler printer's state is the scheduler's to tell; it speaks no PJL to us.
    if (request.Target.Kind == TDestinationName::TKind::Spooler) {
        if (const int status = ChooseDefaultSpooler(request, errors))
            return status;
        return ShowSpoolerStatus(request.Target.Name, request.Json, out, errors);
    }
    const TPrinterLanguage language = StatusLanguageOf(request);
    if (language != TPrinterLanguage::Pjl)
        return ShowOwnStatus(request, language, out, errors);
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
