#include "StatusCheck.h"

#include "EscPosStatus.h"
#include "PjlExchange.h"
#include "ZplStatus.h"

#include <cstdio>
#include <optional>

namespace {

std::string Seconds(std::chrono::milliseconds limit) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

// What the printer said: nothing when it did not answer, else whether it needs attention and
// its words for it.
struct TStateSeen {
    bool NeedsAttention = false;
    std::string Described;
};

std::optional<TStateSeen> AskState(TPrinterIP& printer, const TProofOptions& options) {
    switch (options.Language) {
    case TPrinterLanguage::Zpl: {
        const TZplStatusReport report = AskZplStatus(printer, options.AnswerLimit);
        if (!report.Answered)
            return std::nullopt;
        return TStateSeen{NeedsAttention(report.Status), DescribeStatus(report.Status)};
    }
    case TPrinterLanguage::EscPos: {
        const TEscPosStatusReport report = AskEscPosStatus(printer, options.AnswerLimit);
        if (!report.Answered)
            return std::nullopt;
        return TStateSeen{NeedsAttention(report.Status), DescribeStatus(report.Status)};
    }
    default: {
        const TPrinterStatusReport report = AskPrinterStatus(printer, options.AnswerLimit);
        if (!report.Answered)
            return std::nullopt;
        return TStateSeen{NeedsAttention(report.Status.Condition()), DescribeStatus(report.Status)};
    }
    }
}

} // namespace

const char* StatusChannelName(TPrinterLanguage language) {
    switch (language) {
    case TPrinterLanguage::Zpl:
        return "~HS";
    case TPrinterLanguage::EscPos:
        return "DLE EOT";
    default:
        return "PJL";
    }
}

void CheckPrinterState(TPrinterIP& printer, const TProofOptions& options) {
    const std::optional<TStateSeen> seen = AskState(printer, options);
    const std::string name = printer.PortName();
    if (!seen) {
        if (options.Notice)
            options.Notice(name + " did not answer " + StatusChannelName(options.Language) +
                           " within " + Seconds(options.AnswerLimit) +
                           " s; its state is not known");
        return;
    }
    if (!seen->NeedsAttention)
        return;
    const std::string state = name + " needs attention: " + seen->Described;
    if (!options.Force)
        throw EPrinterNeedsAttention(state + "; nothing was sent");
    if (options.Notice)
        options.Notice(state + "; sending all the same");
}
