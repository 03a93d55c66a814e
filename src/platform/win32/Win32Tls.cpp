#include "../Tls.h"

// The Windows build has no TLS library: a tls: printer is reached from Linux only.
bool TlsSupported() {
    return false;
}

std::unique_ptr<ITlsSession> MakeTlsSession(TSocket /*socket*/, const std::string& /*serverName*/) {
    return nullptr;
}
