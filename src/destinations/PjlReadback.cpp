#include "PjlReadback.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// The length of the well-formed UTF-8 sequence at bytes[at], or 0 when there is none: no
// overlong forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceAt(const std::string& bytes, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    return length;
}

std::string Escaped(const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string::npos)
            break;
        const size_t end = line.find_first_of(" \t", start);
        words.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        at = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// A value as the printer writes it: "quoted text" (up to the closing quote, or the line's
// end when there is none) or a bare word.
std::string Unquoted(const std::string& value) {
    if (value.empty() || value.front() != '"')
        return value;
    const size_t close = value.find('"', 1);
    return value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

// Decimal digits only, at most nine of them: anything else is no number.
std::optional<int> Number(const std::string& text) {
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The code ranges of the PJL status codes: 10xxx informational, 11xxx and 12xxx background
// paper messages (another tray still serves), 30xxx auto-continuable conditions, 35xxx
// warnings, 40xxx operator intervention, 41xxx foreground paper loading (a needed tray is
// empty), 42xxx and 44xxx paper jams, 43xxx external paper handling devices, 50xxx hardware
// errors. The parser's own codes (20xxx, 25xxx, 27xxx, 32xxx) say nothing of the printer.
TPjlCondition ConditionOfCode(int code) {
    switch (code / 1000) {
    case 10:
        return code == 10002 ? TPjlCondition::Offline : TPjlCondition::Ready;
    case 11:
    case 12:
    case 30:
    case 35:
        return TPjlCondition::Ready;
    case 40:
        if (code == 40021)
            return TPjlCondition::DoorOpen;
        if (code == 40022)
            return TPjlCondition::PaperJam;
        if (code == 40079)
            return TPjlCondition::Offline;
        return TPjlCondition::Intervention;
    case 41:
        return TPjlCondition::PaperOut;
    case 42:
    case 44:
        return TPjlCondition::PaperJam;
    case 43:
    case 50:
        return TPjlCondition::Intervention;
    default:
        return TPjlCondition::Unknown;
    }
}

} // namespace

std::string EscapedText(const std::string& bytes) {
    std::string text;
    for (size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceAt(bytes, at);
            const unsigned second = length == 2 ? static_cast<unsigned char>(bytes[at + 1]) : 0U;
            if (c == 0xc2 && second <= 0x9f) {
                // U+0080 to U+009F, the C1 controls: some terminals take U+009B for CSI.
                text += Escaped("\\u%04x", second);
                at += length;
            } else if (length != 0) {
                text.append(bytes, at, length);
                at += length;
            } else {
                text += Escaped("\\udc%02x", c);
                ++at;
            }
            continue;
        }
        switch (c) {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f)
                text += Escaped("\\u%04x", c);
            else
                text += static_cast<char>(c);
        }
        ++at;
    }
    return text;
}

bool NeedsAttention(TPjlCondition condition) {
    return condition != TPjlCondition::Ready && condition != TPjlCondition::Unknown;
}

const char* ConditionName(TPjlCondition condition) {
    switch (condition) {
    case TPjlCondition::Ready:
        return "ready";
    case TPjlCondition::PaperOut:
        return "paper out";
    case TPjlCondition::PaperJam:
        return "paper jam";
    case TPjlCondition::DoorOpen:
        return "door open";
    case TPjlCondition::Offline:
        return "off-line";
    case TPjlCondition::Intervention:
        return "needs attention";
    case TPjlCondition::Unknown:
        break;
    }
    return "unknown";
}

TPjlCondition TPjlStatus::Condition() const {
    const TPjlCondition condition = Code < 0 ? TPjlCondition::Unknown : ConditionOfCode(Code);
    const bool offline = Online.has_value() && !*Online;
    if (offline && (condition == TPjlCondition::Ready || condition == TPjlCondition::Unknown))
        return TPjlCondition::Offline;
    return condition;
}

void TPjlReadback::Feed(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\f') {
            EndLine();
            EndBlock();
        } else if (c == '\n') {
            EndLine();
        } else if (FLine.size() < MaxLineLength) {
            FLine += c;
        } else {
            FOverlong = true;
        }
    }
}

std::optional<TPjlAnswer> TPjlReadback::Next() {
    if (FPending.empty())
        return std::nullopt;
    TPjlAnswer answer = std::move(FPending.front());
    FPending.pop_front();
    return answer;
}

void TPjlReadback::EndLine() {
    const std::string line = FOverlong ? std::string() : Trimmed(FLine);
    FLine.clear();
    FOverlong = false;
    if (line.empty())
        return;
    if (Upper(line.substr(0, 4)) == "@PJL") {
        EndBlock();
        Header(line);
        return;
    }
    if (FBlock == TBlock::None)
        return;
    // An answer that goes on and on is no answer this program asked for.
    if (++FLines > MaxLines) {
        FBlock = TBlock::None;
        return;
    }
    Field(line);
}

void TPjlReadback::Header(const std::string& line) {
    const std::vector<std::string> words = Words(Upper(line));
    FBlock = TBlock::None;
    FLines = 0;
    FHasContent = false;
    FAnswer = TPjlAnswer();
    // The printer's ECHO answer is its header line: "@PJL ECHO <the words it was sent>".
    if (words.size() >= 3 && words[0] == "@PJL" && words[1] == "ECHO") {
        const size_t echo = line.find_first_not_of(" \t", 4);
        FBlock = TBlock::Echo;
        FAnswer.Kind = TPjlAnswer::TKind::Echo;
        FAnswer.Echo = Trimmed(line.substr(echo + 4));
        FHasContent = true;
        return;
    }
    if (words.size() != 3 || words[0] != "@PJL")
        return;
    if ((words[1] == "INFO" && words[2] == "STATUS") ||
        (words[1] == "USTATUS" && words[2] == "DEVICE")) {
        FBlock = TBlock::Status;
        FAnswer.Kind = TPjlAnswer::TKind::Status;
    } else if (words[1] == "INFO" && words[2] == "ID") {
        FBlock = TBlock::Id;
        FAnswer.Kind = TPjlAnswer::TKind::Id;
    } else if (words[1] == "USTATUS" && words[2] == "JOB") {
        FBlock = TBlock::Job;
        FAnswer.Kind = TPjlAnswer::TKind::Job;
    }
}

void TPjlReadback::Field(const std::string& line) {
    if (FBlock == TBlock::Echo)
        return;
    if (FBlock == TBlock::Id) {
        if (!FHasContent)
            FAnswer.Model = Unquoted(line);
        FHasContent = !FAnswer.Model.empty();
        return;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
        const std::string word = Upper(line);
        if (FBlock == TBlock::Job && (word == "START" || word == "END")) {
            FAnswer.Job.End = word == "END";
            FHasContent = true;
        }
        return;
    }
    const std::string key = Upper(Trimmed(line.substr(0, equals)));
    const std::string value = Trimmed(line.substr(equals + 1));
    if (FBlock == TBlock::Status) {
        if (key == "CODE") {
            if (const auto code = Number(value); code && *code <= 99999) {
                FAnswer.Status.Code = *code;
                FHasContent = true;
            }
        } else if (key == "DISPLAY") {
            FAnswer.Status.Display = Unquoted(value);
        } else if (key == "ONLINE") {
            const std::string word = Upper(value);
            if (word == "TRUE" || word == "FALSE") {
                FAnswer.Status.Online = word == "TRUE";
                FHasContent = true;
            }
        }
        return;
    }
    if (key == "NAME")
        FAnswer.Job.Name = Unquoted(value);
    else if (key == "PAGES")
        FAnswer.Job.Pages = Number(value).value_or(-1);
    else if (key == "RESULT")
        FAnswer.Job.Result = Upper(Unquoted(value));
}

void TPjlReadback::EndBlock() {
    if (FBlock != TBlock::None && FHasContent) {
        FPending.push_back(std::move(FAnswer));
        // Answers nobody takes are old news: the newest say more of the printer now.
        if (FPending.size() > MaxPending)
            FPending.pop_front();
    }
    FBlock = TBlock::None;
    FLines = 0;
    FHasContent = false;
    FAnswer = TPjlAnswer();
}
