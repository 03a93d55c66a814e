#pragma once

#include "DestinationName.h"
#include "PrinterObj.h"
#include "Proof.h"

#include <memory>

// The one factory of destinations, for every front end and for fleets: a spooler printer, or a
// port destination for a network printer or a device, with the proof asked for around it (the
// scheduler's for a spooler printer, the server's acknowledgement for an LPD queue, PJL for the
// others, or their state asked in ZPL or ESC/POS when proof.Language says so). Builds only: nothing
// opens before the run does.
std::unique_ptr<TPrinterObj> CreateDestination(const TDestinationName& destination,
                                               const TProofOptions& proof = {});
