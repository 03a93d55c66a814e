#pragma once

#include "SendArguments.h"

#include <cstdio>
#include <functional>

// Where a fleet's report goes: results on out (live lines only when live is set, as on a
// terminal), errors on errors.
struct TFleetConsole {
    std::FILE* Out = stdout;
    std::FILE* Errors = stderr;
    bool Live = false;
};

// Sends every job of the request to every destination as a fleet, reports one line per printer
// and job (or one JSON line with --json), keeps the journal when asked, and returns the worst
// exit status over all printers (see FleetExitRank).
int SendToFleet(const TSendRequest& request, const TFleetConsole& console,
                const std::function<bool()>& interrupted);

// How bad an exit status is, from 0 for success up; the worst of a fleet's is its exit status.
int FleetExitRank(int status);
