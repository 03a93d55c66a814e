#include "ZplStatus.h"

#include "PjlExchange.h"
#include "ReadbackWait.h"
#include "platform/Exceptions.h"

#include <vector>

namespace {

constexpr char Stx = '\x02';
constexpr char Etx = '\x03';
// The string's fields as numbers: exactly that many, each one to nine decimal digits (the
// three strings differ in their counts). Nothing when the string is anything else.
std::optional<std::vector<int>> Numbers(const std::string& text, size_t fields) {
    std::vector<int> numbers;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string field =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (field.empty() || field.size() > 9 || numbers.size() == fields)
            return std::nullopt;
        int value = 0;
        for (const char c : field) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        numbers.push_back(value);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    if (numbers.size() != fields)
        return std::nullopt;
    return numbers;
}

// aaa,b,c,dddd,eee,f,g,h,iii,j,k,l: the interface settings, paper out, pause, the label's
// length, formats in the buffer, buffer full, diagnostic mode, partial format, unused,
// corrupt RAM, under temperature, over temperature.
bool ReadFirst(const std::string& text, TZplHostStatus& status) {
    const auto n = Numbers(text, 12);
    if (!n)
        return false;
    status = TZplHostStatus();
    status.PaperOut = (*n)[1] != 0;
    status.Paused = (*n)[2] != 0;
    status.LabelLength = (*n)[3];
    status.FormatsInBuffer = (*n)[4];
    status.BufferFull = (*n)[5] != 0;
    status.PartialFormat = (*n)[7] != 0;
    status.CorruptRam = (*n)[9] != 0;
    status.UnderTemperature = (*n)[10] != 0;
    status.OverTemperature = (*n)[11] != 0;
    return true;
}

// mmm,n,o,p,q,r,s,t,uuuuuuuu,v,www: the function settings, unused, head up, ribbon out,
// thermal transfer mode, print mode, print width mode, label waiting, labels remaining,
// format while printing, graphics stored.
bool ReadSecond(const std::string& text, TZplHostStatus& status) {
    const auto n = Numbers(text, 11);
    if (!n)
        return false;
    status.HeadOpen = (*n)[2] != 0;
    status.RibbonOut = (*n)[3] != 0;
    status.ThermalTransfer = (*n)[4] != 0;
    status.LabelWaiting = (*n)[7] != 0;
    status.LabelsRemaining = (*n)[8];
    return true;
}

// xxxx,y: the password and whether static RAM is installed; nothing of the state.
bool ReadThird(const std::string& text) {
    return Numbers(text, 2).has_value();
}

} // namespace

bool NeedsAttention(const TZplHostStatus& status) {
    return status.PaperOut || status.Paused || status.HeadOpen ||
           (status.RibbonOut && status.ThermalTransfer) || status.OverTemperature;
}

std::string DescribeStatus(const TZplHostStatus& status) {
    const struct {
        bool Set;
        const char* Name;
    } conditions[] = {
        {status.PaperOut, "paper out"},
        {status.Paused, "paused"},
        {status.HeadOpen, "head open"},
        {status.RibbonOut && status.ThermalTransfer, "ribbon out"},
        {status.OverTemperature, "head too hot"},
        {status.UnderTemperature, "head too cold"},
        {status.BufferFull, "buffer full"},
        {status.CorruptRam, "configuration lost"},
        {status.LabelWaiting, "label waiting to be taken"},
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

void TZplStatusReadback::Feed(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == Stx) {
            // A string begun again: what came before it was cut short.
            FString.clear();
            FInString = true;
            FOverlong = false;
        } else if (!FInString) {
            continue;
        } else if (c == Etx) {
            EndString();
        } else if (FString.size() < MaxStringLength) {
            FString += c;
        } else {
            FOverlong = true;
        }
    }
}

std::optional<TZplHostStatus> TZplStatusReadback::Next() {
    if (FPending.empty())
        return std::nullopt;
    const TZplHostStatus status = FPending.front();
    FPending.pop_front();
    return status;
}

void TZplStatusReadback::EndString() {
    const std::string text = FOverlong ? std::string() : FString;
    FString.clear();
    FInString = false;
    FOverlong = false;
    if (FStrings == 1 && ReadSecond(text, FStatus)) {
        FStrings = 2;
        return;
    }
    if (FStrings == 2 && ReadThird(text)) {
        FPending.push_back(FStatus);
        if (FPending.size() > MaxPending)
            FPending.pop_front();
        FStrings = 0;
        return;
    }
    // Out of order or not a string of the answer: it may begin the next answer.
    FStrings = ReadFirst(text, FStatus) ? 1 : 0;
}

TZplStatusReport AskZplStatus(TPrinterIP& printer, std::chrono::milliseconds limit) {
    if (!WriteWhole(printer, "~HS"))
        throw Exception("Canceled by user");
    TZplStatusReport report;
    TZplStatusReadback reader;
    const TAnswerWait end =
        AwaitReadback(printer, TWaitBound::After(limit), [&](const char* data, size_t size) {
            reader.Feed(data, size);
            std::optional<TZplHostStatus> status = reader.Next();
            if (status)
                report.Status = *status;
            return status.has_value();
        });
    if (end == TAnswerWait::Abandoned)
        throw Exception("Canceled by user");
    report.Answered = end == TAnswerWait::Answered;
    return report;
}
