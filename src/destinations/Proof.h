#pragma once

#include "PrinterLanguage.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// What a job asks to have proven about its printer besides delivery, for every kind of
// destination: its state before the job, and the job's end after it. A network or device
// printer answers in PJL, ZPL or ESC/POS, a spooler printer through its scheduler.
struct TProofOptions {
    // Ask the printer's state when it opens; one that needs attention is not sent to...
    bool Check = false;
    // ...unless forced.
    bool Force = false;
    // After the job, wait for the printer (or the scheduler) to confirm its end.
    bool Confirm = false;
    // The language the state is asked in: ZPL (~HS), ESC/POS (DLE EOT), else PJL.
    TPrinterLanguage Language = TPrinterLanguage::Pjl;
    // The job's language as its first bytes tell; a check of a PJL printer compares it with the
    // languages the printer declares (INFO CONFIG). Unknown: no comparison.
    TPrinterLanguage FileLanguage = TPrinterLanguage::Unknown;
    std::chrono::milliseconds AnswerLimit{5000};    // for the state
    std::chrono::milliseconds ConfirmLimit{120000}; // for the job's end
    // Told what the user should know when the job goes on anyway (no answer, forced).
    std::function<void(const std::string&)> Notice;
    // Told the spooler's request id ("NAME-12") once the scheduler took the job, before any wait
    // for its end.
    std::function<void(const std::string& requestId)> OnSpooled;
};
