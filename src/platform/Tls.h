#pragma once

#include "Sockets.h"
#include "Waits.h"

#include <cstdint>
#include <memory>
#include <string>

// A TLS client session over a connected socket of the socket layer, which stays the caller's.
// It checks no certificate chain: the caller decides whether to trust the peer by its
// certificate's fingerprint (a printer's certificate is its own, signed by nobody). Every call
// that waits does so in slices that run the wait hook; the codes are Windows Sockets' numbers:
// WSAEINTR when the hook gave the wait up, WSAETIMEDOUT at the bound, the connection's error,
// or WSAECONNABORTED for a failure of TLS itself, which ErrorText tells.
class ITlsSession {
public:
    virtual ~ITlsSession() = default;
    virtual int Handshake(const TWaitBound& bound) = 0;
    // The SHA-256 of the peer's certificate as "AB:CD:...", after a handshake.
    virtual std::string PeerFingerprint() const = 0;
    // Sends every byte; sent counts those taken, also when it fails. Fails with WSAETIMEDOUT when
    // the peer takes nothing for SendStallLimit.
    virtual int Send(const void* bytes, int32_t count, int32_t& sent) = 0;
    // What has arrived, without waiting: got is 0 when nothing has.
    virtual int Receive(void* buffer, int32_t count, int32_t& got) = 0;
    // Sends close_notify and waits, until bound, for the peer's close_notify or end of stream:
    // the peer then read everything before it. Data it sends meanwhile is dropped.
    virtual int Shutdown(const TWaitBound& bound) = 0;
    virtual std::string ErrorText() const = 0;
};

// Whether this system's build has TLS (OpenSSL on Linux); where not, MakeTlsSession gives none.
bool TlsSupported();
// serverName: the host's name for SNI, empty for an address.
std::unique_ptr<ITlsSession> MakeTlsSession(TSocket socket, const std::string& serverName);
