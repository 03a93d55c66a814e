#pragma once

#include "JobWindow.h"
#include "destinations/PrinterObj.h"

#include <memory>
#include <optional>

// Device names of the parallel ports, in the order of the window's choices.
extern const char* const LptPortNames[2];

// The destination the window's printer page names; none for any other page.
std::unique_ptr<TPrinterObj> CreateDestination(const TJobWindow& window);

// One print run: the window busy, the destination built, opened, given the job, closed and
// freed, the window idle again, on every way out. Exceptions go on to the caller. What the
// destination's Close proved; none when the destination did not open and nothing was sent.
std::optional<TJobOutcome> RunPrintJob(TJobWindow& window);

// The same print run to a destination the caller built (none: nothing is sent), for a caller
// whose destinations are not all pages of the window: a console names any device.
std::optional<TJobOutcome> RunPrintJob(TJobWindow& window,
                                       std::unique_ptr<TPrinterObj> destination);
