#pragma once

#include "../Spooler.h"

#include <cstdint>
#include <cups/cups.h>
#include <memory>
#include <string>

// The IPP requests the spooler backend makes of the scheduler, and what their answers mean.

// Why a talk with the scheduler failed: a code in Windows numbering and a text, the scheduler's
// own words where it gave some.
struct TSpoolerFailure {
    uint32_t Code = 0;
    std::string Text;
};

struct TIppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using TIpp = std::unique_ptr<ipp_t, TIppDeleter>;

// A request of the current user, to the printer at printerUri where one is given.
TIpp NewRequest(ipp_op_t operation, const std::string& printerUri);
TIpp NewJobRequest(ipp_op_t operation, const std::string& printerUri, int job);
// The scheduler's address of a printer or class; empty for a name no address can hold.
std::string PrinterUri(const std::string& name);

bool Succeeded(ipp_t* answer);
// The text of an answer's status: the scheduler's status-message, else the status's name.
std::string AnswerText(ipp_t* answer);
// A refused request as a failure in Windows numbering.
uint32_t RefusalCode(ipp_status_t status);
TSpoolerFailure Refusal(ipp_t* answer);
// Why a job ended without printing: the scheduler's message, else its reasons, else the state.
std::string EndedJobText(ipp_t* answer, int state);
// The job-state of a job's attributes (0 when the answer has none), and whether the job ended
// without printing: canceled or aborted. A pending, held, processing, stopped or completed job
// is still, or was, one the scheduler prints.
bool JobEndedUnprinted(ipp_t* answer, int& state);

// What a Get-Job-Attributes answer says of the job: its state, reasons and message. A state the
// answer lacks or no scheduler sends reads as pending: nothing is known to have happened yet.
TSpoolJobStatus JobStatusOf(ipp_t* answer);
// What a Get-Printer-Attributes answer says of the printer. A printer that does not say whether
// it accepts jobs is taken to accept them, as the scheduler's own tools do.
TSpoolPrinterStatus PrinterStatusOf(ipp_t* answer);
