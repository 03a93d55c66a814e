#include "StatusCheck.h"

#include "DeclaredLanguages.h"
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

// The languages a PJL printer declares, compared with the job's: a job in a language the printer
// does not name is refused (ELanguageNotDeclared) unless forced. No verdict, and nothing said,
// when the printer names no language this program knows or does not answer.
void CheckDeclaredLanguage(TPrinterIP& printer, const TProofOptions& options) {
    const TPrinterConfigReport report = AskPrinterConfig(printer, options.AnswerLimit);
    if (!report.Answered ||
        MatchLanguage(options.FileLanguage, report.Languages) != TLanguageMatch::NotDeclared)
        return;
    std::string declared;
    for (const TPrinterLanguage language : report.Languages.Known)
        declared += std::string(declared.empty() ? "" : ", ") + LanguageName(language);
    const std::string text = printer.PortName() +
                             ": the printer does not declare the file's language (" +
                             LanguageName(options.FileLanguage) + "; it declares " + declared + ")";
    if (!options.Force)
        throw ELanguageNotDeclared(text + "; nothing was sent");
    if (options.Notice)
        options.Notice(text + "; sending all the same");
}

} // namespace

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
    if (seen->NeedsAttention) {
        const std::string state = name + " needs attention: " + seen->Described;
        if (!options.Force)
            throw EPrinterNeedsAttention(state + "; nothing was sent");
        if (options.Notice)
            options.Notice(state + "; sending all the same");
    }
    // A printer that answered PJL can say what it speaks.
    if (options.Language != TPrinterLanguage::Zpl && options.Language != TPrinterLanguage::EscPos &&
        options.FileLanguage != TPrinterLanguage::Unknown)
        CheckDeclaredLanguage(printer, options);
}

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
