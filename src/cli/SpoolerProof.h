#pragma once

#include "SendArguments.h"

#include <cstdio>
#include <string>

// What kestrolyn-send asks the scheduler beside a job to spooler:NAME.

// "spooler:" with no name: the user's default printer, as lp chooses it (LPDEST, PRINTER, the
// lpoptions default, the scheduler's default), becomes the target's name; so too for FILEs given
// without a DESTINATION, whose first FILE is refused as before when there is no default.
// SendDelivered, or the
// exit status after the reason went to errors.
int ChooseDefaultSpooler(TSendRequest& request, std::FILE* errors);

// --status spooler:NAME: the printer's state, whether it accepts jobs and its reasons, on out.
int ShowSpoolerStatus(const std::string& printer, std::FILE* out, std::FILE* errors);
