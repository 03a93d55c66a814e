#include "StatusCheckPrinter.h"

#include "StatusCheck.h"

TStatusCheckPrinter::TStatusCheckPrinter(std::unique_ptr<TPrinterIP> printer, TProofOptions options)
    : TForwardingDestination(std::move(printer)), FPrinter(static_cast<TPrinterIP&>(Destination())),
      FOptions(std::move(options)) {}

bool TStatusCheckPrinter::Open() {
    if (!FPrinter.Open())
        return false;
    try {
        CheckPrinterState(FPrinter, FOptions);
    } catch (...) {
        // The run aborts only destinations that opened: this one did not.
        FPrinter.Abort();
        throw;
    }
    return true;
}
