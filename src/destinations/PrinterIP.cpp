#include "PrinterIP.h"

#include "ports/PortFactory.h"

bool TPrinterIP::Open() {
    FPort = CreatePort(FPortName);
    return FPort != nullptr;
}

void TPrinterIP::Close() {
    FreePort(FPort);
}

void TPrinterIP::Abort() noexcept {
    AbortPort(FPort);
}

void TPrinterIP::Write(const void* buffer, int32_t count, int32_t& done) {
    FPort->Write(buffer, count, done);
}
