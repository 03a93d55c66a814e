#include "FleetRecord.h"

#include <cstdio>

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

} // namespace

std::string JsonString(const std::string& bytes) {
    std::string json = "\"";
    for (size_t at = 0; at < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c >= 0x80) {
            if (const size_t length = Utf8SequenceAt(bytes, at)) {
                json.append(bytes, at, length);
                at += length;
            } else {
                json += Escaped("\\udc%02x", c);
                ++at;
            }
            continue;
        }
        switch (c) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f)
                json += Escaped("\\u%04x", c);
            else
                json += static_cast<char>(c);
        }
        ++at;
    }
    return json + "\"";
}

std::string IsoUtcTime(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const auto millis = floor<milliseconds>(moment);
    const auto day = floor<days>(millis);
    const year_month_day date(day);
    const hh_mm_ss time(millis - day);
    char text[32];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

std::string FleetResultJson(const TFleetResult& result) {
    const bool file = !result.Job.IsMacro();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(result.Time.count()) / 1000);
    std::string json = "{\"time\":" + JsonString(IsoUtcTime(result.Finished));
    json += ",\"destination\":" + JsonString(result.Destination);
    json += ",\"file\":" + (file ? JsonString(result.Job.Name()) : "null");
    json += ",\"macro\":" + (file ? "null" : JsonString(result.Job.MacroText));
    json += ",\"size\":" + (result.Size < 0 ? "null" : std::to_string(result.Size));
    json += ",\"bytes\":" + std::to_string(result.Bytes);
    json += ",\"sha256\":" + (result.Sha256.empty() ? "null" : JsonString(result.Sha256));
    json += ",\"grade\":" + JsonString(GradeName(result.Grade));
    json += ",\"sent\":" + std::string(result.Started ? "true" : "false");
    json += ",\"seconds\":" + std::string(seconds);
    json += ",\"error\":" + (result.Error.empty() ? "null" : JsonString(result.Error));
    json += ",\"detail\":" + (result.Outcome.Detail.empty() || result.Grade == TJobGrade::Failed
                                  ? "null"
                                  : JsonString(result.Outcome.Detail));
    json +=
        ",\"pages\":" + (result.Outcome.Pages < 0 ? "null" : std::to_string(result.Outcome.Pages));
    json += ",\"job_id\":" +
            (result.Outcome.JobId == 0 ? "null" : std::to_string(result.Outcome.JobId));
    return json + "}";
}

TFleetJournal::TFleetJournal(const std::string& fileName) {
    FFile.Open(fileName);
}

void TFleetJournal::Record(const TFleetResult& result) {
    FFile.Append(FleetResultJson(result) + "\n");
}
