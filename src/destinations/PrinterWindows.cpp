#include "PrinterWindows.h"

const char* const SpoolerDocumentName = "Quillmar Print Job";

bool TPrinterWindows::Open() {
    if (FHandle != 0)
        return true;
    ISpoolerApi& spooler = SpoolerApi();
    TPrinterHandle handle = 0;
    if (!spooler.OpenPrinterA(FPrinterName, handle) || handle == 0)
        return false;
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
        spooler.ClosePrinter(FHandle);
        FHandle = 0;
        return false;
    }
    spooler.StartPagePrinter(FHandle);
    FPageStarted = true;
    return true;
}

void TPrinterWindows::Close() {
    if (FHandle == 0)
        return;
    ISpoolerApi& spooler = SpoolerApi();
    if (FPageStarted)
        spooler.EndPagePrinter(FHandle);
    spooler.EndDocPrinter(FHandle);
    spooler.ClosePrinter(FHandle);
    // Closed once: a second Close, or the next Open, starts from nothing.
    FHandle = 0;
    FPageStarted = false;
}

void TPrinterWindows::Abort() noexcept {
    Close();
}

void TPrinterWindows::Write(const void* buffer, int32_t count, int32_t& done) {
    uint32_t written = 0;
    if (count < 0 ||
        !SpoolerApi().WritePrinter(FHandle, buffer, static_cast<uint32_t>(count), written))
        written = 0;
    done = static_cast<int32_t>(written);
}
