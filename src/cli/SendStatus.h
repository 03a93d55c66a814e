#pragma once

#include "SendArguments.h"
#include "destinations/EscPosStatus.h"
#include "destinations/PjlExchange.h"
#include "destinations/PrinterLanguage.h"
#include "destinations/ZplStatus.h"

#include <cstdio>
#include <string>

// --status: a spooler printer's state as the scheduler tells it (see ShowSpoolerStatus); else
// asks a network or device printer its state in the request's language (PJL, its model too;
// ZPL's ~HS; ESC/POS's DLE EOT) and prints the answer
// on out, one "name: value" a line; errors and a printer that does not answer PJL within the
// request's answer bound go to errors. The exit status: 0 for a printer that answered and
// reported nothing that needs a person, 8 when it did, 6 when it did not answer, 4 when it
// cannot be reached, 5 on Ctrl-C.
// With --json, out gets one JSON object instead (see PjlStatusJson, ZplStatusJson,
// EscPosStatusJson and SpoolerStatusJson).
int ShowPrinterStatus(TSendRequest request, std::FILE* out, std::FILE* errors);

// A PJL printer's answer as one JSON object on one line, without the line end: the format's
// version, the destination as typed, "kind":"pjl", the state, and the code, display, online and
// model it reported (null for what it did not).
std::string PjlStatusJson(const std::string& destination, const TPrinterStatusReport& report);

// A label printer's answer to ~HS, and a receipt printer's to DLE EOT, as one JSON object in
// the same way: "kind":"zpl" or "escpos", the state as DescribeStatus gives it, what else the
// answer told and whether it needs attention.
std::string ZplStatusJson(const std::string& destination, const TZplHostStatus& status);
std::string EscPosStatusJson(const std::string& destination, const TEscPosStatus& status);

// A FILE's language from its first LanguageSniffLength bytes; Unknown for standard input ("-")
// and for what is not a regular file, which are not read ahead.
TPrinterLanguage FileLanguageOf(const std::string& operand);

// The language --status and --check ask a printer's state in: the one asked for, or with auto
// the first FILE's (PJL for a macro, for no FILE, for standard input and for a FILE that is
// not a regular file, which cannot be read twice).
TPrinterLanguage StatusLanguageOf(const TSendRequest& request);
