#pragma once

#include "Fleet.h"
#include "platform/AppendFile.h"

#include <string>
#include <vector>

// A string of bytes as a JSON string, quotes included, escaped as EscapedText
// (destinations/PjlReadback.h) escapes them: names of files and printers are bytes, not always
// UTF-8, and every byte can be restored.
std::string JsonString(const std::string& bytes);

// A moment as UTC in ISO 8601 with milliseconds: "2024-05-01T12:34:56.789Z".
std::string IsoUtcTime(std::chrono::system_clock::time_point moment);

// The version of every JSON object kestrolyn-send writes (its "version" field). A field is only
// ever added; one that changes its meaning or type, or goes, makes a new version.
constexpr int JsonFormatVersion = 1;

// A list of strings as a JSON array, each as JsonString writes it.
std::string JsonStrings(const std::vector<std::string>& items);

// One result as one JSON object on one line, without the line end: the format's version, the
// time it ended,
// destination, file (or macro), the file's size, the bytes the destination took and their
// SHA-256, the grade, seconds, the error (null when none) and what the printer or the spooler
// told of the job.
std::string FleetResultJson(const TFleetResult& result);

// The job journal: one line per job, appended to a file that other runs may append to at the
// same time. Open raises EInOutError when the file cannot be opened for appending.
class TFleetJournal {
public:
    explicit TFleetJournal(const std::string& fileName);
    // Raises EInOutError when the line could not be written.
    void Record(const TFleetResult& result);

private:
    TAppendFile FFile;
};
