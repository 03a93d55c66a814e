#pragma once

#include "JobObserver.h"
#include "JobRequest.h"
#include "destinations/DestinationName.h"
#include "destinations/PrinterObj.h"
#include "destinations/Proof.h"

#include <memory>
#include <optional>

// One print run of every front end: the cancel flag cleared, the destination checked against
// the file, opened, given the job, closed (or aborted after a failure) and freed, on every way
// out. Exceptions go on to the caller. What the destination's Close proved; none when there is
// no destination or it did not open, and nothing was sent.
std::optional<TJobOutcome>
RunPrint(const TJobRequest& job, std::unique_ptr<TPrinterObj> destination, IJobObserver& observer);

// The same run to the destination the one factory builds, with the proof asked for around it.
std::optional<TJobOutcome> RunPrint(const TJobRequest& job, const TDestinationName& destination,
                                    const TProofOptions& proof, IJobObserver& observer);
