#pragma once

#include "JobWindow.h"
#include "destinations/DestinationName.h"
#include "destinations/PrinterObj.h"
#include "jobs/JobRequest.h"

#include <memory>
#include <optional>

// The destination the window's printer page names: the spooler printer of its text, "IP:" and
// the address whatever it holds, the parallel port chosen; none for any other page.
std::optional<TDestinationName> SelectedDestination(const TJobWindow& window);

// The job the window's job page names: the file of the file name control, or the macro text.
TJobRequest SelectedJob(const TJobWindow& window);

// The window's print run: the window busy, the selected job sent to the selected destination
// through the print run of every front end, the window idle again, on every way out.
// Exceptions go on to the caller. What the destination's Close proved; none when there was no
// destination or it did not open.
std::optional<TJobOutcome> RunPrintJob(TJobWindow& window);

// The same run to a destination the caller built (none: nothing is sent).
std::optional<TJobOutcome> RunPrintJob(TJobWindow& window,
                                       std::unique_ptr<TPrinterObj> destination);
