#pragma once

#include "SendArguments.h"
#include "platform/Spooler.h"

#include <cstdio>
#include <string>

// What kestrolyn-send asks the scheduler beside a job to spooler:NAME.

// "spooler:" with no name: the user's default printer, as lp chooses it (LPDEST, PRINTER, the
// lpoptions default, the scheduler's default), becomes the target's name; so too for FILEs given
// without a DESTINATION, whose first FILE is refused as before when there is no default.
// SendDelivered, or the
// exit status after the reason went to errors.
int ChooseDefaultSpooler(TSendRequest& request, std::FILE* errors);

// --status spooler:NAME: the printer's state, whether it accepts jobs and its reasons, on out;
// as one JSON object (SpoolerStatusJson) when json is set.
int ShowSpoolerStatus(const std::string& printer, bool json, std::FILE* out, std::FILE* errors);

// A spooler printer's state as one JSON object on one line, without the line end: the format's
// version, "spooler:NAME", "kind":"spooler", the printer's name, state, whether it accepts
// jobs, its reasons, its message (null when none), whether it needs a person and why.
std::string SpoolerStatusJson(const std::string& printer, const TSpoolPrinterStatus& status);
