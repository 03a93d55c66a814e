#pragma once

#include "destinations/PrinterObj.h"

#include <cstdint>
#include <string>

// The bytes that make a PCL printer run its stored macro with this number: PJL exit, enter
// PCL, reset, macro id + execute, reset, PJL exit.
std::string MacroInvocation(int32_t macroNumber);

// Sends the macro invocation to an open destination in one Write.
void SendMacro(TPrinterObj& destination, int32_t macroNumber);
