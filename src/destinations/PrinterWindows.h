#pragma once

#include "PrinterObj.h"
#include "platform/Spooler.h"

// A destination for a printer of the print spooler: one RAW document named
// "Quillmar Print Job", started in direct-channel mode where the spooler accepts it, else as
// a plain document with one page.
class TPrinterWindows final : public TPrinterObj {
public:
    explicit TPrinterWindows(std::string printerName) : FPrinterName(std::move(printerName)) {}

    bool Open() override;
    // Ends the page (if one was started), the document and the printer; raises nothing.
    void Close() override;
    void Abort() noexcept override;
    // One spooler write; done is what the spooler reports, 0 on failure. Raises nothing.
    void Write(const void* buffer, int32_t count, int32_t& done) override;

    const std::string& PrinterName() const noexcept { return FPrinterName; }
    bool PageStarted() const noexcept { return FPageStarted; }
    bool IsOpen() const noexcept { return FHandle != 0; }

private:
    TPrinterHandle FHandle = 0;
    std::string FPrinterName;
    bool FPageStarted = false;
};

extern const char* const SpoolerDocumentName;
