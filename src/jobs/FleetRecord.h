#pragma once

#include "Fleet.h"
#include "platform/AppendFile.h"

#include <string>

// A string of bytes as a JSON string, quotes included. Names of files and printers are bytes,
// not always UTF-8: well-formed UTF-8 stays as it is; quotes, backslashes, control characters
// and DEL are escaped; every byte that is not part of well-formed UTF-8 becomes \udcXX (XX the
// byte), a lone low surrogate that no text contains, so that a reader can restore the bytes
// (Python's "surrogateescape" does exactly that) and never mistakes them for a character.
std::string JsonString(const std::string& bytes);

// A moment as UTC in ISO 8601 with milliseconds: "2024-05-01T12:34:56.789Z".
std::string IsoUtcTime(std::chrono::system_clock::time_point moment);

// One result as one JSON object on one line, without the line end: the time it ended,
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
