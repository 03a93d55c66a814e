#include "LpdDestination.h"

#include "PrinterIP.h"

TLpdDestination::TLpdDestination(const std::string& lpdName, TProofOptions proof)
    : TForwardingDestination(std::make_unique<TPrinterIP>("lpd://" + lpdName)), FName(lpdName),
      FProof(std::move(proof)) {}

bool TLpdDestination::Open() {
    if (FProof.Check && FProof.Notice)
        FProof.Notice("lpd://" + FName +
                      ": an LPD queue does not report the printer's state; sent unchecked");
    return TForwardingDestination::Open();
}

TJobOutcome TLpdDestination::Outcome() const {
    TJobOutcome outcome;
    outcome.Grade = TJobGrade::Delivered;
    outcome.Detail = "the LPD server holds the job; LPD does not report its printing";
    return outcome;
}
