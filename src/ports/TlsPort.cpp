#include "TlsPort.h"

#include "TlsPins.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"

#include <algorithm>

namespace {

TIPName TlsName(const std::string& name) {
    TIPName parsed = ParseIPName(name);
    const bool bracketed = !name.empty() && name[0] == '[';
    const bool portGiven =
        bracketed ? name.find("]:") != std::string::npos
                  : parsed.Kind != THostKind::Ipv6 && name.find(':') != std::string::npos;
    if (!portGiven)
        parsed.PortNumber = TlsDefaultPort;
    return parsed;
}

std::string HostPortOf(const TIPName& name) {
    const std::string port = std::to_string(name.PortNumber);
    return name.Kind == THostKind::Ipv6 ? "[" + name.Host + "]:" + port : name.Host + ":" + port;
}

} // namespace

TTlsPort::TTlsPort(const std::string& name, TTlsTimes times)
    : FName(TlsName(name)), FHostPort(HostPortOf(FName)), FTimes(times) {}

TTlsPort::~TTlsPort() = default;

bool TTlsPort::EnsureOpen() {
    if (FSession)
        return true;
    if (!TlsSupported())
        throw EPortError("TLS printers (tls:" + FHostPort + ") cannot be reached from this system");
    FConnection = std::make_unique<TIPPort>(FHostPort, FTimes.Connect);
    if (!FConnection->Open()) {
        FConnection.reset();
        return false;
    }
    std::unique_ptr<ITlsSession> session = MakeTlsSession(
        FConnection->Socket(), FName.Kind == THostKind::Name ? FName.Host : std::string());
    if (!session)
        Fail("Open TLS", WSAENOBUFS);
    FSession = std::move(session);
    if (const int error = FSession->Handshake(TWaitBound::After(FTimes.Handshake)))
        Fail("Open TLS", error);
    CheckPin();
    return true;
}

void TTlsPort::CheckPin() {
    const std::string shown = FSession->PeerFingerprint();
    if (shown.empty())
        Fail("Open TLS", WSAECONNABORTED);
    const std::string pinned = PinnedFingerprint(FHostPort);
    if (pinned.empty()) {
        PinFingerprint(FHostPort, shown);
        return;
    }
    if (pinned == shown)
        return;
    throw EPortError("The TLS printer " + FHostPort +
                     " shows another certificate than the one trusted before, and nothing was "
                     "sent: pinned SHA-256 " +
                     pinned + ", shown now SHA-256 " + shown +
                     ". If the printer's certificate was replaced on purpose, remove the value " +
                     FHostPort + " of the key " + TlsPinsKey + " from the store");
}

void TTlsPort::Read(void* buffer, int32_t count, int32_t& done) {
    TLockGuard guard(*this);
    done = 0;
    if (!EnsureOpen())
        return;
    if (!FGathered.empty() && !SendGathered())
        return;
    if (const int error = FSession->Receive(buffer, count, done))
        Fail("Read", error);
}

void TTlsPort::Write(const void* buffer, int32_t count, int32_t& done) {
    TLockGuard guard(*this);
    done = 0;
    if (count <= 0 || !EnsureOpen())
        return;
    const char* bytes = static_cast<const char*>(buffer);
    while (done < count) {
        if (FGathered.size() == GatherSize && !SendGathered())
            return;
        const size_t n = std::min(static_cast<size_t>(count - done), GatherSize - FGathered.size());
        FGathered.append(bytes + done, n);
        done += static_cast<int32_t>(n);
    }
}

bool TTlsPort::Flush() {
    TLockGuard guard(*this);
    if (FGathered.empty())
        return true;
    return EnsureOpen() && SendGathered();
}

bool TTlsPort::SendGathered() {
    int32_t sent = 0;
    const int error =
        FSession->Send(FGathered.data(), static_cast<int32_t>(FGathered.size()), sent);
    FGathered.erase(0, static_cast<size_t>(std::max(sent, 0)));
    if (error == WSAEINTR)
        return false;
    if (error != 0)
        Fail("Write", error);
    return true;
}

void TTlsPort::Close() {
    TLockGuard guard(*this);
    try {
        if (!FSession && FGathered.empty())
            return;
        if (!EnsureOpen() || (!FGathered.empty() && !SendGathered()))
            Fail("Close", WSAEINTR);
        if (const int error = FSession->Shutdown(TWaitBound::After(FTimes.Closing)))
            Fail("Close", error);
        FSession.reset();
        // The printer read everything before its close_notify; the connection ends as on raw
        // TCP, which also proves that our end reached it.
        FConnection->Close();
        FConnection.reset();
    } catch (...) {
        Abort();
        throw;
    }
}

void TTlsPort::Abort() noexcept {
    FGathered.clear();
    FSession.reset();
    if (FConnection)
        FConnection->Abort();
    FConnection.reset();
}

void TTlsPort::Fail(const std::string& operation, int errorCode) const {
    std::string text = "Error " + operation + " tls:" + FHostPort + ". " +
                       SysErrorMessage(errorCode) + " (" + std::to_string(errorCode) + ")";
    if (FSession && errorCode == WSAECONNABORTED && !FSession->ErrorText().empty())
        text += ": " + FSession->ErrorText();
    throw EPortError(text);
}
