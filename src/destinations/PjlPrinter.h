#pragma once

#include "ForwardingDestination.h"
#include "PrinterIP.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// A printer that reports a state a person must clear first (paper out, a jam, an open door,
// off-line): the job was not sent. The message says what the printer reported.
class EPrinterNeedsAttention : public EPrinterError {
public:
    using EPrinterError::EPrinterError;
};

struct TPjlPrinterOptions {
    // Ask the printer's state when it opens; one that needs attention is not sent to...
    bool Check = false;
    // ...unless forced.
    bool Force = false;
    // Send the job inside a PJL job with job status on, and wait for the printer's END.
    bool Confirm = false;
    std::chrono::milliseconds AnswerLimit{5000};    // for the state
    std::chrono::milliseconds ConfirmLimit{120000}; // for the END
    // Told what the user should know when the job goes on anyway (no answer, forced).
    std::function<void(const std::string&)> Notice;
};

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
