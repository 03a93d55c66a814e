#include "PrinterWindows.h"

#include "SpoolerState.h"

#include "platform/ErrorCodes.h"
#include "platform/Text.h"

#include <optional>

const char* const SpoolerDocumentName = "Quillmar Print Job";

EPrinterError TPrinterWindows::SpoolerError(const std::string& operation) const {
    ISpoolerApi& spooler = SpoolerApi();
    const uint32_t code = spooler.GetLastError();
    std::string reason = TrimMessageEnd(spooler.LastErrorText());
    if (reason.empty())
        reason = SysErrorMessage(static_cast<int>(code));
    return EPrinterError("Error " + operation + " " + FPrinterName + ". " + reason + " (" +
                         std::to_string(code) + ")");
}

bool TPrinterWindows::Open() {
    if (FHandle != 0)
        return true;
    ISpoolerApi& spooler = SpoolerApi();
    TPrinterHandle handle = 0;
    if (!spooler.OpenPrinterA(FPrinterName, handle) || handle == 0)
        throw SpoolerError("Open");
    FHandle = handle;
    FPageStarted = false;

    TDocInfo2 channel;
    channel.pDocName = SpoolerDocumentName;
    channel.pDatatype = "RAW";
    channel.dwMode = DI_CHANNEL;
    channel.JobId = 1;
    FOutcome = {};
    FHasData = false;
    FJobId = spooler.StartDocPrinterA(FHandle, channel);
    if (FJobId != 0)
        return true;

    TDocInfo1 plain;
    plain.pDocName = SpoolerDocumentName;
    plain.pDatatype = "RAW";
    FJobId = spooler.StartDocPrinterA(FHandle, plain);
    if (FJobId == 0) {
        const EPrinterError error = SpoolerError("StartDoc");
        spooler.ClosePrinter(FHandle);
        FHandle = 0;
        throw error;
    }
    spooler.StartPagePrinter(FHandle);
    FPageStarted = true;
    return true;
}

void TPrinterWindows::Close() {
    if (FHandle == 0)
        return;
    ISpoolerApi& spooler = SpoolerApi();
    bool taken = !FPageStarted || spooler.EndPagePrinter(FHandle);
    taken = spooler.EndDocPrinter(FHandle) && taken;
    std::optional<EPrinterError> error =
        taken ? std::nullopt : std::optional<EPrinterError>(SpoolerError("EndDoc"));
    if (taken) {
        FOutcome = AskOutcome();
        if (FOutcome.Grade == TJobGrade::Failed)
            error =
                EPrinterError("Error EndDoc " + FPrinterName + ". Not printed: " + FOutcome.Detail +
                              " (" + std::to_string(ERROR_PRINT_CANCELLED) + ")");
    }
    spooler.ClosePrinter(FHandle);
    // Closed once: a second Close, or the next Open, starts from nothing.
    FHandle = 0;
    FPageStarted = false;
    if (error)
        throw *error;
}

TJobOutcome TPrinterWindows::AskOutcome() const {
    TJobOutcome delivered;
    delivered.JobId = FJobId;
    // An empty document has nothing to print; the spooler may have dropped its job at once.
    if (!FHasData)
        return delivered;
    ISpoolerApi& spooler = SpoolerApi();
    TSpoolJobStatus job;
    TSpoolPrinterStatus printer;
    // The spooler took every byte; a question it cannot answer now takes nothing from that.
    if (!spooler.GetJobA(FHandle, FJobId, job) || !spooler.GetPrinterA(FHandle, printer))
        return delivered;
    TJobOutcome outcome = JudgeSpooledJob(FJobId, job, printer);
    // Closing is not waiting: a job already done says no more here than that it was taken.
    if (outcome.Grade == TJobGrade::Delivered)
        outcome.Detail.clear();
    return outcome;
}

void TPrinterWindows::Abort() noexcept {
    if (FHandle == 0)
        return;
    try {
        ISpoolerApi& spooler = SpoolerApi();
        if (FPageStarted)
            spooler.EndPagePrinter(FHandle);
        spooler.ClosePrinter(FHandle);
    } catch (...) {
        // Nothing is confirmed after a failure; the release itself has nothing to report.
    }
    FHandle = 0;
    FPageStarted = false;
}

void TPrinterWindows::Write(const void* buffer, int32_t count, int32_t& done) {
    done = 0;
    if (count < 0)
        return;
    uint32_t written = 0;
    const bool ok =
        SpoolerApi().WritePrinter(FHandle, buffer, static_cast<uint32_t>(count), written);
    done = static_cast<int32_t>(written);
    FHasData = FHasData || written > 0;
    if (!ok && SpoolerApi().GetLastError() != ERROR_OPERATION_ABORTED)
        throw SpoolerError("Write");
}

std::vector<std::string> SpoolerPrinterNames() {
    ISpoolerApi& spooler = SpoolerApi();
    std::vector<std::string> names = spooler.Printers();
    // No scheduler is an empty list, as no printer is; a program that cannot load its own
    // spooler backend is broken, and an empty list would hide it.
    const uint32_t code = spooler.GetLastError();
    if (names.empty() && (code == ERROR_MOD_NOT_FOUND || code == ERROR_PROC_NOT_FOUND))
        throw EPrinterError("Error listing printers. " + TrimMessageEnd(spooler.LastErrorText()) +
                            " (" + std::to_string(code) + ")");
    return names;
}

void SetSpoolerPasswordPrompt(const TPasswordPrompt& prompt) {
    SpoolerApi().SetPasswordPrompt(prompt);
}
