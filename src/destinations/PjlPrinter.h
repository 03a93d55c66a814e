#pragma once

#include "ForwardingDestination.h"
#include "PrinterIP.h"
#include "Proof.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// What a PJL printer is asked around the job; OnSpooled is for spooler printers alone.
using TPjlPrinterOptions = TProofOptions;

// A port destination that talks PJL with the printer around the job. The job's own bytes pass
// unchanged; with Confirm, they go between
//     UEL @PJL USTATUS JOB=ON, @PJL JOB NAME="<unique name>" UEL
// and
//     UEL @PJL ECHO <the same name>, @PJL EOJ NAME="<the same name>" UEL
// and Close then reads the printer's answers until the END of exactly that name comes after
// the echo (Printed, with its page count; a RESULT other than OK fails the job with the
// printer's word) or the limit passes (Delivered, "not confirmed": every byte was still
// taken). Everything before the echo was sent before the printer read the EOJ, so an END
// among it, however named, is none of this job's; a printer that does not echo never
// confirms. Job status stays on after EOJ: switching it off there would stop the END the job
// is still to give.
class TPjlPrinter final : public TForwardingDestination {
public:
    TPjlPrinter(std::unique_ptr<TPrinterIP> printer, TPjlPrinterOptions options);

    bool Open() override;
    void Close() override;
    TJobOutcome Outcome() const override { return FOutcome; }

    // The job name of the last Open with Confirm.
    const std::string& JobName() const { return FJobName; }

private:
    void CheckState();
    [[noreturn]] void Canceled();

    // The printer the calls are handed on to, as the network printer it is.
    TPrinterIP& FPrinter;
    TPjlPrinterOptions FOptions;
    std::string FJobName;
    TJobOutcome FOutcome;
};

// A job name no other run gives: the printer's answers about other jobs are told apart by it.
std::string UniquePjlJobName();
