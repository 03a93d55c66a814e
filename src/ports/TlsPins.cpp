#include "TlsPins.h"

#include "Port.h"
#include "platform/ErrorCodes.h"
#include "platform/Registry.h"

const char* const TlsPinsKey = "SOFTWARE\\Quillmar\\Kestrolyn\\TlsPins";

namespace {

void OpenPins(TRegistry& store, const std::string& hostPort) {
    if (!store.OpenKey(TlsPinsKey, true))
        throw EPortError("Cannot open the store of the TLS printers' certificates to check " +
                         hostPort + " (error " + std::to_string(store.LastError()) + ")");
}

} // namespace

std::string PinnedFingerprint(const std::string& hostPort) {
    TRegistry store;
    OpenPins(store, hostPort);
    std::string pinned;
    try {
        pinned = store.ReadString(hostPort);
    } catch (const ERegistryException& error) {
        throw EPortError("Cannot read the pinned certificate of " + hostPort + ": " +
                         error.Message());
    }
    const int32_t error = store.LastError();
    if (error != 0 && error != ERROR_FILE_NOT_FOUND)
        throw EPortError("Cannot read the pinned certificate of " + hostPort + " (error " +
                         std::to_string(error) + ")");
    return pinned;
}

void PinFingerprint(const std::string& hostPort, const std::string& fingerprint) {
    TRegistry store;
    OpenPins(store, hostPort);
    try {
        store.WriteString(hostPort, fingerprint);
    } catch (const ERegistryException& error) {
        throw EPortError("Cannot pin the certificate of " + hostPort + ": " + error.Message());
    }
}
