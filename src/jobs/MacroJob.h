#pragma once

#include "JobObserver.h"
#include "destinations/PrinterObj.h"

#include <cstdint>
#include <string>

// The bytes that make a PCL printer run its stored macro with this number: PJL exit, enter
// PCL, reset, macro id + execute, reset, PJL exit.
std::string MacroInvocation(int32_t macroNumber);

// Sends the macro invocation to an open destination, in one Write when the destination takes it
// whole. After every Write the observer's message loop runs and a cancel the user asked for is
// confirmed or forgotten, as in the file job: raises the destination's errors and Exception
// "Canceled by user". Without an observer nobody can be asked: a wait given up ends the job.
void SendMacro(TPrinterObj& destination, int32_t macroNumber, IJobObserver* observer);
