#include "PjlExchange.h"

#include "ReadbackWait.h"
#include "platform/Exceptions.h"
#include "platform/Waits.h"

#include <algorithm>
#include <thread>

const char* const PjlUel = "\x1b%-12345X";

bool WriteWhole(TPrinterObj& destination, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        int32_t done = 0;
        destination.Write(text.data() + sent, static_cast<int32_t>(text.size() - sent), done);
        sent += static_cast<size_t>(done);
        // A write that took nothing was given up by the hook; it has the last word.
        if (done == 0 && RunWaitHook() == TWaitVerdict::Abandon)
            return false;
    }
    return true;
}

TAnswerWait AwaitAnswer(TPrinterIP& printer, TPjlReadback& reader, std::chrono::milliseconds limit,
                        const std::function<bool(const TPjlAnswer&)>& wanted) {
    const TWaitBound bound = TWaitBound::After(limit);
    // Small reads: a device's read waits up to a millisecond a byte for bytes to come.
    char buffer[128];
    for (;;) {
        int32_t done = 0;
        printer.ReadBack(buffer, sizeof buffer, done);
        if (done > 0) {
            reader.Feed(buffer, static_cast<size_t>(done));
            while (const std::optional<TPjlAnswer> answer = reader.Next()) {
                if (wanted(*answer))
                    return TAnswerWait::Answered;
            }
        }
        // Every round, also while bytes keep coming: a printer that never stops sending must
        // not hold the wait past its bound or the user's cancel.
        if (bound.Expired())
            return TAnswerWait::TimedOut;
        if (done == 0)
            std::this_thread::sleep_for(bound.NextSlice());
        if (RunWaitHook() == TWaitVerdict::Abandon)
            return TAnswerWait::Abandoned;
    }
}

TPrinterStatusReport AskPrinterStatus(TPrinterIP& printer, std::chrono::milliseconds limit) {
    // INFO ID first: a printer answers in order, so the model is in once the state is.
    const std::string question =
        std::string(PjlUel) + "@PJL\r\n@PJL INFO ID\r\n" + "@PJL INFO STATUS\r\n" + PjlUel;
    if (!WriteWhole(printer, question))
        throw Exception("Canceled by user");
    TPrinterStatusReport report;
    TPjlReadback reader;
    const TAnswerWait end = AwaitAnswer(printer, reader, limit, [&](const TPjlAnswer& answer) {
        if (answer.Kind == TPjlAnswer::TKind::Id)
            report.Model = answer.Model;
        if (answer.Kind != TPjlAnswer::TKind::Status)
            return false;
        report.Status = answer.Status;
        return true;
    });
    if (end == TAnswerWait::Abandoned)
        throw Exception("Canceled by user");
    report.Answered = end == TAnswerWait::Answered;
    return report;
}

std::string DescribeStatus(const TPjlStatus& status) {
    std::string text = ConditionName(status.Condition());
    if (status.Code >= 0) {
        text += " (code " + std::to_string(status.Code);
        if (!status.Display.empty())
            text += ", \"" + EscapedText(status.Display) + "\"";
        text += ")";
    }
    return text;
}

TPrinterConfigReport AskPrinterConfig(TPrinterIP& printer, std::chrono::milliseconds limit) {
    const std::string question = std::string(PjlUel) + "@PJL\r\n@PJL INFO CONFIG\r\n" + PjlUel;
    if (!WriteWhole(printer, question))
        throw Exception("Canceled by user");
    // The answer is whole at the form feed after its header; a printer that sends more than the
    // bound is read no further, and what it sent is all there is.
    std::string answer;
    const TAnswerWait end =
        AwaitReadback(printer, TWaitBound::After(limit), [&](const char* data, size_t size) {
            answer.append(data, std::min(size, MaxDeclarationLength - answer.size()));
            const size_t header = answer.find("@PJL INFO CONFIG");
            const bool whole =
                header != std::string::npos && answer.find('\f', header) != std::string::npos;
            return whole || answer.size() >= MaxDeclarationLength;
        });
    if (end == TAnswerWait::Abandoned)
        throw Exception("Canceled by user");
    TPrinterConfigReport report;
    // Cut at the bound, the answer still names what it named before it.
    report.Answered =
        end == TAnswerWait::Answered && answer.find("@PJL INFO CONFIG") != std::string::npos;
    if (report.Answered)
        report.Languages = ParseInfoConfigLanguages(answer);
    return report;
}
