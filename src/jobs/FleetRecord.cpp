#include "FleetRecord.h"

#include "destinations/PjlReadback.h"

#include <cstdio>

std::string JsonString(const std::string& bytes) {
    return "\"" + EscapedText(bytes) + "\"";
}

std::string JsonStrings(const std::vector<std::string>& items) {
    std::string json = "[";
    for (const std::string& item : items)
        json += (json.size() > 1 ? "," : "") + JsonString(item);
    return json + "]";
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
    std::string json = "{\"version\":" + std::to_string(JsonFormatVersion);
    json += ",\"time\":" + JsonString(IsoUtcTime(result.Finished));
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
