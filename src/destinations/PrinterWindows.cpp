#include "PrinterWindows.h"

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
    if (spooler.StartDocPrinterA(FHandle, channel) != 0)
        return true;

    TDocInfo1 plain;
    plain.pDocName = SpoolerDocumentName;
    plain.pDatatype = "RAW";
    if (spooler.StartDocPrinterA(FHandle, plain) == 0) {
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
    const std::optional<EPrinterError> error =
        taken ? std::nullopt : std::optional<EPrinterError>(SpoolerError("EndDoc"));
    spooler.ClosePrinter(FHandle);
    // Closed once: a second Close, or the next Open, starts from nothing.
    FHandle = 0;
    FPageStarted = false;
    if (error)
        throw *error;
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
    if (!ok && SpoolerApi().GetLastError() != ERROR_OPERATION_ABORTED)
        throw SpoolerError("Write");
}

std::vector<std::string> SpoolerPrinterNames() {
    return SpoolerApi().Printers();
}
