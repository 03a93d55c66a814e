#include "DestinationFactory.h"

#include "LpdDestination.h"
#include "PjlPrinter.h"
#include "PrinterIP.h"
#include "PrinterWindows.h"
#include "SpoolerProofPrinter.h"
#include "StatusCheckPrinter.h"

std::unique_ptr<TPrinterObj> CreateDestination(const TDestinationName& destination,
                                               const TProofOptions& proof) {
    if (destination.Kind == TDestinationName::TKind::Spooler) {
        // Also without a check or a confirmation: its outcome names the job by its request id.
        return std::make_unique<TSpoolerProofPrinter>(
            std::make_unique<TPrinterWindows>(destination.Name), proof);
    }
    // PJL would go into the queue's data file: no answer comes back through LPD.
    if (destination.Kind == TDestinationName::TKind::Lpd)
        return std::make_unique<TLpdDestination>(destination.Name, proof);
    auto printer = std::make_unique<TPrinterIP>(destination.PortName());
    if (destination.AsFile)
        printer->CreateMissingFile();
    if (!proof.Check && !proof.Confirm)
        return printer;
    // A label or receipt printer is asked in its own language; its job goes unwrapped.
    const bool ownChannel =
        proof.Language == TPrinterLanguage::Zpl || proof.Language == TPrinterLanguage::EscPos;
    if (ownChannel && !proof.Confirm)
        return std::make_unique<TStatusCheckPrinter>(std::move(printer), proof);
    return std::make_unique<TPjlPrinter>(std::move(printer), proof);
}
