#include "PortFactory.h"

#include "IPPort.h"
#include "LptPort.h"
#include "platform/Text.h"

#include <mutex>

bool IsNetworkPortName(const std::string& name) {
    return UpperCaseAscii(name.substr(0, 3)) == "IP:";
}

std::unique_ptr<IPort> CreatePort(const std::string& name) {
    if (!IsNetworkPortName(name))
        return std::make_unique<TLptPort>(name);
    if (!SocketsStarted()) {
        // Workers of a fleet make their ports at the same time: the library is started once.
        static std::mutex starting;
        const std::lock_guard guard(starting);
        if (!SocketsStarted()) {
            if (StartSockets() != 0)
                throw EPortError("Error starting WINSOCKET");
            SetSocketsStarted(true);
        }
    }
    return std::make_unique<TIPPort>(name.substr(3));
}
