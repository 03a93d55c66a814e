#include "PortFactory.h"

#include "IPPort.h"
#include "LpdPort.h"
#include "LptPort.h"
#include "TlsPort.h"
#include "UsbName.h"
#include "platform/Text.h"

#include <mutex>

bool IsNetworkPortName(const std::string& name) {
    return UpperCaseAscii(name.substr(0, 3)) == "IP:";
}

bool IsLpdPortName(const std::string& name) {
    return UpperCaseAscii(name.substr(0, 6)) == "LPD://";
}

bool IsTlsPortName(const std::string& name) {
    return UpperCaseAscii(name.substr(0, 4)) == "TLS:";
}

bool IsUsbPortName(const std::string& name) {
    return UpperCaseAscii(name.substr(0, 4)) == "USB:";
}

void StartSocketsOnce() {
    if (SocketsStarted())
        return;
    // Workers of a fleet make their ports at the same time: the library is started once.
    static std::mutex starting;
    const std::lock_guard guard(starting);
    if (SocketsStarted())
        return;
    if (StartSockets() != 0)
        throw EPortError("Error starting WINSOCKET");
    SetSocketsStarted(true);
}

std::unique_ptr<IPort> CreatePort(const std::string& name) {
    if (IsLpdPortName(name)) {
        StartSocketsOnce();
        return std::make_unique<TLpdPort>(name.substr(6));
    }
    if (IsTlsPortName(name)) {
        StartSocketsOnce();
        return std::make_unique<TTlsPort>(name.substr(4));
    }
    // Found anew at each job: the printer's device may have another number since the last.
    if (IsUsbPortName(name))
        return std::make_unique<TLptPort>(ResolveUsbPrinter(name.substr(4)));
    if (!IsNetworkPortName(name))
        return std::make_unique<TLptPort>(name);
    StartSocketsOnce();
    return std::make_unique<TIPPort>(name.substr(3));
}
