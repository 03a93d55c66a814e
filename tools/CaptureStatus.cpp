#include "CaptureStatus.h"

namespace {

std::string Flag(bool set) {
    return set ? "1" : "0";
}

std::string Padded(int value, size_t width) {
    std::string text = std::to_string(value);
    return std::string(text.size() < width ? width - text.size() : 0, '0') + text;
}

} // namespace

std::string TCaptureStatus::Take(const char* data, size_t size) {
    std::string answers;
    for (size_t i = 0; i < size && !FCloseNow; ++i) {
        const char c = data[i];
        if (FOptions.Zpl && FBefore[0] == '~' && FBefore[1] == 'H' && c == 'S') {
            answers += Answer(ZplAnswer());
        } else if (FOptions.EscPos && FBefore[0] == '\x10' && FBefore[1] == '\x04' && c >= 1 &&
                   c <= 4) {
            if (FOptions.Fault == TCaptureStatusFault::CloseMidAnswer && FEscPosAnswers == 1) {
                FCloseNow = true;
                break;
            }
            ++FEscPosAnswers;
            answers += Answer(std::string(1, static_cast<char>(FOptions.EscPosBytes[c - 1])));
        }
        FBefore[0] = FBefore[1];
        FBefore[1] = c;
    }
    return answers;
}

std::string TCaptureStatus::Due(std::chrono::steady_clock::time_point now) {
    std::string answers;
    while (!FLater.empty() && FLater.front().first <= now) {
        answers += FLater.front().second;
        FLater.pop_front();
    }
    return answers;
}

std::string TCaptureStatus::Answer(std::string answer) {
    switch (FOptions.Fault) {
    case TCaptureStatusFault::None:
        return answer;
    case TCaptureStatusFault::Silent:
        return {};
    case TCaptureStatusFault::Slow:
        FLater.emplace_back(std::chrono::steady_clock::now() + FOptions.Delay, std::move(answer));
        return {};
    case TCaptureStatusFault::CloseMidAnswer:
        // A status byte goes out whole; the close comes at the next question.
        if (answer.size() == 1)
            return answer;
        FCloseNow = true;
        return answer.substr(0, answer.size() / 2);
    case TCaptureStatusFault::Junk:
        if (answer.size() == 1)
            return std::string("\xff\x00x", 3); // the fixed bits of a status byte are wrong
        return "\x02garbage,1,2\x03\r\n\x02\x03\r\n\x02" + std::string(200, '9') +
               "\x03\r\n~HS\r\n";
    }
    return {};
}

std::string TCaptureStatus::ZplAnswer() const {
    const TCaptureStatusOptions& o = FOptions;
    // The three strings of ~HS: the interface settings to the temperatures; the function
    // settings to the graphics stored; the password and the static RAM.
    return "\x02"
           "030," +
           Flag(o.PaperOut) + "," + Flag(o.Paused) + ",1218," + Padded(o.FormatsInBuffer, 3) +
           ",0,0,0,000,0,0,0\x03\r\n\x02"
           "001,0," +
           Flag(o.HeadOpen) + "," + Flag(o.RibbonOut) + "," + Flag(o.ThermalTransfer) + ",2,4,0," +
           Padded(o.LabelsRemaining, 8) +
           ",1,000\x03\r\n\x02"
           "1234,0\x03\r\n";
}

bool SetZplState(TCaptureStatusOptions& status, const std::string& state) {
    struct TState {
        const char* Name;
        bool PaperOut, Paused, HeadOpen;
    };
    static const TState states[] = {{"ready", false, false, false},
                                    {"paper-out", true, true, false},
                                    {"paused", false, true, false},
                                    {"head-open", false, false, true}};
    for (const TState& s : states) {
        if (state != s.Name)
            continue;
        status.Zpl = true;
        status.PaperOut = s.PaperOut;
        status.Paused = s.Paused;
        status.HeadOpen = s.HeadOpen;
        return true;
    }
    return false;
}

bool SetEscPosState(TCaptureStatusOptions& status, const std::string& state) {
    struct TState {
        const char* Name;
        uint8_t Bytes[4];
    };
    // Bits 1 and 4 of every status byte are on; the rest as each state sets them.
    static const TState states[] = {{"ready", {0x12, 0x12, 0x12, 0x12}},
                                    {"cover-open", {0x1a, 0x16, 0x12, 0x12}},
                                    {"paper-end", {0x1a, 0x32, 0x12, 0x7e}},
                                    {"paper-near-end", {0x12, 0x12, 0x12, 0x1e}}};
    for (const TState& s : states) {
        if (state != s.Name)
            continue;
        status.EscPos = true;
        for (size_t i = 0; i < 4; ++i)
            status.EscPosBytes[i] = s.Bytes[i];
        return true;
    }
    return false;
}
