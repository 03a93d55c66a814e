#pragma once

#include "SendArguments.h"
#include "destinations/JobOutcome.h"

#include <cstdio>
#include <string>

// What kestrolyn-send says and waits for around a job to spooler:NAME.

// "spooler:" with no name: the user's default printer, as lp chooses it (LPDEST, PRINTER, the
// lpoptions default, the scheduler's default), becomes the target's name; so too for FILEs given
// without a DESTINATION, whose first FILE is refused as before when there is no default.
// SendDelivered, or the
// exit status after the reason went to errors.
int ChooseDefaultSpooler(TSendRequest& request, std::FILE* errors);

// The request id as lp gives it: "NAME-12".
std::string SpoolerRequestId(const std::string& printer, uint32_t jobId);

// After a job the spooler took: the request id on out ("request id is NAME-12 (1 file(s))"),
// then, with --confirm, the wait for the scheduler's verdict. A job the spooler holds is
// reported on errors with the reason. The exit status: SendDelivered, SendQueued,
// SendUnconfirmed (the wait ended with the job still printing, or the spooler no longer lists
// it). Raises EPrinterError for a job the scheduler cancelled or aborted, and Exception
// "Canceled by user" when Ctrl-C gave the wait up.
int FinishSpoolerJob(const TSendRequest& request, const TJobOutcome& outcome, std::FILE* out,
                     std::FILE* errors);

// --status spooler:NAME: the printer's state, whether it accepts jobs and its reasons, on out.
int ShowSpoolerStatus(const std::string& printer, std::FILE* out, std::FILE* errors);

// --check before the first job to spooler:NAME: SendDelivered when it may be sent to (or
// --force says so), else SendNeedsAttention after the reasons went to errors; SendPrinterError
// when the spooler cannot be asked.
int CheckSpoolerPrinter(const std::string& printer, bool force, std::FILE* errors);
