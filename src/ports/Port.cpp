/*
 * Ends a port by Close or Abort and leaves the caller's pointer null on every path.
 */
#include "Port.h"

void FreePort(std::unique_ptr<IPort>& port) {
    if (!port)
        return;
    try {
        port->Close();
    } catch (...) {
        port.reset();
        throw;
    }
    port.reset();
}

void AbortPort(std::unique_ptr<IPort>& port) noexcept {
    if (port)
        port->Abort();
    port.reset();
}
