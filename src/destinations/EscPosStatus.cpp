#include "EscPosStatus.h"

#include "PjlExchange.h"
#include "ReadbackWait.h"
#include "platform/Exceptions.h"

#include <optional>

namespace {

bool Bit(uint8_t byte, int bit) {
    return (byte & (1U << bit)) != 0;
}

} // namespace

bool IsRealTimeStatus(uint8_t byte) {
    return (byte & 0x93) == 0x12;
}

bool AddStatusByte(TEscPosStatus& status, TEscPosQuery query, uint8_t byte) {
    if (!IsRealTimeStatus(byte))
        return false;
    switch (query) {
    case TEscPosQuery::Printer:
        status.DrawerSignalHigh = Bit(byte, 2);
        status.Offline = Bit(byte, 3);
        status.WaitingForOnline = Bit(byte, 5);
        break;
    case TEscPosQuery::Offline:
        status.CoverOpen = Bit(byte, 2);
        status.FeedButton = Bit(byte, 3);
        status.PaperEndStop = Bit(byte, 5);
        status.ErrorStop = Bit(byte, 6);
        break;
    case TEscPosQuery::Error:
        status.AutocutterError = Bit(byte, 3);
        status.UnrecoverableError = Bit(byte, 5);
        status.AutoRecoverableError = Bit(byte, 6);
        break;
    case TEscPosQuery::Paper:
        // Each sensor sets two bits; printers that set one of them mean the same.
        status.PaperNearEnd = Bit(byte, 2) || Bit(byte, 3);
        status.PaperEnd = Bit(byte, 5) || Bit(byte, 6);
        break;
    }
    ++status.Answers;
    return true;
}

bool NeedsAttention(const TEscPosStatus& status) {
    return status.Offline || status.CoverOpen || status.PaperEndStop || status.ErrorStop ||
           status.AutocutterError || status.UnrecoverableError || status.AutoRecoverableError ||
           status.PaperEnd;
}

std::string DescribeStatus(const TEscPosStatus& status) {
    const struct {
        bool Set;
        const char* Name;
    } conditions[] = {
        {status.Offline, "off-line"},
        {status.CoverOpen, "cover open"},
        {status.PaperEnd || status.PaperEndStop, "paper end"},
        {status.AutocutterError, "cutter error"},
        {status.UnrecoverableError, "unrecoverable error"},
        {status.AutoRecoverableError, "recoverable error"},
        {status.ErrorStop && !status.AutocutterError && !status.UnrecoverableError &&
             !status.AutoRecoverableError,
         "error"},
        {status.FeedButton, "feeding paper"},
        {status.PaperNearEnd && !status.PaperEnd, "paper near end"},
    };
    std::string text;
    for (const auto& condition : conditions) {
        if (!condition.Set)
            continue;
        if (!text.empty())
            text += ", ";
        text += condition.Name;
    }
    return text.empty() ? "ready" : text;
}

TEscPosStatusReport AskEscPosStatus(TPrinterIP& printer, std::chrono::milliseconds limit) {
    constexpr TEscPosQuery queries[] = {TEscPosQuery::Printer, TEscPosQuery::Offline,
                                        TEscPosQuery::Error, TEscPosQuery::Paper};
    const TWaitBound bound = TWaitBound::After(limit);
    TEscPosStatusReport report;
    for (const TEscPosQuery query : queries) {
        const std::string question = {'\x10', '\x04', static_cast<char>(query)};
        if (!WriteWhole(printer, question))
            throw Exception("Canceled by user");
        // What else came with the answer is no answer to the next question: it is dropped.
        const TAnswerWait end = AwaitReadback(printer, bound, [&](const char* data, size_t size) {
            for (size_t i = 0; i < size; ++i) {
                if (AddStatusByte(report.Status, query, static_cast<uint8_t>(data[i])))
                    return true;
            }
            return false;
        });
        if (end == TAnswerWait::Abandoned)
            throw Exception("Canceled by user");
        if (end == TAnswerWait::TimedOut)
            break;
    }
    report.Answered = report.Status.Answers > 0;
    return report;
}
