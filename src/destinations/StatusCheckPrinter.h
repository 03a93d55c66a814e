#pragma once

#include "ForwardingDestination.h"
#include "PrinterIP.h"
#include "Proof.h"

#include <memory>

// A port destination whose printer is asked its state when it opens (CheckPrinterState, in the
// options' language) and is not sent to when it needs attention, unless forced. The job's bytes
// pass unchanged; nothing else is sent after the question. For printers asked in ZPL or ESC/POS,
// whose jobs no PJL wrapper confirms.
class TStatusCheckPrinter final : public TForwardingDestination {
public:
    TStatusCheckPrinter(std::unique_ptr<TPrinterIP> printer, TProofOptions options);

    bool Open() override;

private:
    TPrinterIP& FPrinter;
    TProofOptions FOptions;
};
