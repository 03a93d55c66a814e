#pragma once

#include "ForwardingDestination.h"
#include "Proof.h"

#include <string>

// An LPD queue as a destination: the port (see TLpdPort) does the protocol; this says what its
// Close proved. The server's acknowledgement of the job's files is its proof that it holds the
// job, no more: the job is Delivered, never Printed or Confirmed, and the Detail says so. LPD
// can tell nothing of the printer's state before the job, so a check asked for is reported as
// skipped (Notice) and the job goes on.
class TLpdDestination final : public TForwardingDestination {
public:
    // lpdName: "host[:port]/queue".
    TLpdDestination(const std::string& lpdName, TProofOptions proof);

    bool Open() override;
    // A queue on a server is never a file of this machine.
    void CheckFileToSend(const std::string& /*fileName*/) const override {}
    TJobOutcome Outcome() const override;

private:
    std::string FName;
    TProofOptions FProof;
};
