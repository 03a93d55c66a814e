#pragma once

#include "PrinterObj.h"
#include "platform/Spooler.h"

#include <string>
#include <vector>

// A destination for a printer of the print spooler: one RAW document named
// "Quillmar Print Job", started in direct-channel mode where the spooler accepts it, else as
// a plain document with one page. A printer that cannot be opened, a refused document, a failed
// write and a job the spooler did not take raise EPrinterError naming the printer and the
// spooler's reason.
class TPrinterWindows final : public TPrinterObj {
public:
    explicit TPrinterWindows(std::string printerName) : FPrinterName(std::move(printerName)) {}

    // True once the document is started; raises when the printer or the document is refused.
    bool Open() override;
    // Ends the page (if one was started), the document and the printer; raises when the
    // spooler did not take the job. Before the printer is released, asks the spooler where the
    // job stands (see Outcome).
    void Close() override;
    // Releases the printer at once; the spooler ends the document where that needs no wait.
    void Abort() noexcept override;
    // Hands the bytes to the spooler. done counts fewer only when the user gave up the wait.
    void Write(const void* buffer, int32_t count, int32_t& done) override;

    // The spooler's job number always; Queued, with the reason, when the spooler holds the job
    // (job held or stopped, queue disabled, printer stopped); else Delivered: the spooler took
    // every byte, which is not yet a page.
    TJobOutcome Outcome() const override { return FOutcome; }

    const std::string& PrinterName() const noexcept { return FPrinterName; }
    bool PageStarted() const noexcept { return FPageStarted; }
    bool IsOpen() const noexcept { return FHandle != 0; }

private:
    // The spooler's last failure as this destination's error for operation.
    EPrinterError SpoolerError(const std::string& operation) const;
    // Where the job the spooler took stands, asked before the printer is released.
    TJobOutcome AskOutcome() const;

    TPrinterHandle FHandle = 0;
    std::string FPrinterName;
    bool FPageStarted = false;
    uint32_t FJobId = 0;
    bool FHasData = false;
    TJobOutcome FOutcome;
};

extern const char* const SpoolerDocumentName;

// The names of the spooler's printers and classes, for a list to choose from; empty when there
// are none or the spooler cannot be reached. Raises EPrinterError when the spooler backend
// itself cannot be loaded.
std::vector<std::string> SpoolerPrinterNames();

// Who answers the spooler when a queue wants a login: the prompt gets its question and gives
// the password, used for that login only. Empty: nobody, and such a job fails.
void SetSpoolerPasswordPrompt(const TPasswordPrompt& prompt);
