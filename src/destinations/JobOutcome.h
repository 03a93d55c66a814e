#pragma once

#include <cstdint>
#include <string>

// How far a job is known to have come, from the least proof to the most. A job is never given a
// higher grade than was proven: bytes the printer took are not a page that came out.
enum class TJobGrade {
    Failed,    // the destination did not take the job; the error says why
    Queued,    // a spooler holds the job and waits (printer stopped, queue disabled, job held)
    Delivered, // the destination took every byte
    Printed,   // the printer confirmed the job's end
};

// The word a report uses for a grade: "failed", "queued", "delivered", "printed".
const char* GradeName(TJobGrade grade);

// What a destination's Close proved about the job it ended.
struct TJobOutcome {
    TJobGrade Grade = TJobGrade::Delivered;
    // Why a job waits, or the printer's own words about the job; empty when it said nothing.
    std::string Detail;
    int Pages = -1;     // the pages the printer reported for a printed job; -1: not reported
    uint32_t JobId = 0; // the spooler's job number; 0: none
    // The scheduler reported the job completed, the confirmation asked of a spooler printer (a
    // printer's own END makes a job Printed instead).
    bool Confirmed = false;
};
