#pragma once

#include "SendArguments.h"
#include "destinations/PjlExchange.h"

#include <cstdio>
#include <string>

// --status: a spooler printer's state as the scheduler tells it (see ShowSpoolerStatus); else
// asks a network or device printer its model and state in PJL and prints the answer
// on out, one "name: value" a line; errors and a printer that does not answer PJL within the
// request's answer bound go to errors. The exit status: 0 for a printer that answered and
// reported nothing that needs a person, 8 when it did, 6 when it did not answer PJL, 4 when it
// cannot be reached, 5 on Ctrl-C.
// With --json, out gets one JSON object instead (see PjlStatusJson and SpoolerStatusJson).
int ShowPrinterStatus(TSendRequest request, std::FILE* out, std::FILE* errors);

// A PJL printer's answer as one JSON object on one line, without the line end: the format's
// version, the destination as typed, "kind":"pjl", the state, and the code, display, online and
// model it reported (null for what it did not).
std::string PjlStatusJson(const std::string& destination, const TPrinterStatusReport& report);
