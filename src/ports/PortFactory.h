#pragma once

#include "Port.h"

#include <memory>
#include <string>

// True when the name begins with "IP:" in any letter case.
bool IsNetworkPortName(const std::string& name);

// True when the name begins with "lpd://" in any letter case.
bool IsLpdPortName(const std::string& name);

// True when the name begins with "tls:" in any letter case.
bool IsTlsPortName(const std::string& name);

// True when the name begins with "usb:" in any letter case.
bool IsUsbPortName(const std::string& name);

// Starts the socket library unless it was started; raises EPortError when it cannot start.
// Safe from several threads (the workers of a fleet).
void StartSocketsOnce();

// A new, unopened port for the name: a network port for "IP:address[:port]", an LPD queue for
// "lpd://host[:port]/queue", the device of the USB printer that "usb:MAKE/MODEL[?serial=S]"
// names (found at each call: see ResolveUsbPrinter), a printer's raw port over TLS for
// "tls:host[:port]", a parallel port for any other name. Starts the socket library at the first
// network name.
std::unique_ptr<IPort> CreatePort(const std::string& name);
