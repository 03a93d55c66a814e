// kestrolyn-send run as a separate program to its end, and the destination of a capture
// printer on loopback, as the tools' tests give them on its command line.
#pragma once

#include "CapturePrinter.h"
#include "support/ChildProcess.h"

#include <cstdint>
#include <string>
#include <vector>

inline TProgramRun RunSend(std::vector<std::string> arguments,
                           const std::vector<std::string>& environment = {}) {
    arguments.insert(arguments.begin(), KESTROLYN_SEND_BINARY);
    return RunToEnd(std::move(arguments), environment);
}

inline std::string LoopbackAt(uint16_t port) {
    return "IP:127.0.0.1:" + std::to_string(port);
}

inline std::string LoopbackAt(const TCapturePrinter& printer) {
    return LoopbackAt(printer.Port());
}
