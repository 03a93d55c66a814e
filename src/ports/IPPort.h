#pragma once

#include "IPName.h"
#include "Port.h"
#include "platform/Sockets.h"

#include <chrono>
#include <string>

// A printer reached over a raw TCP connection. The name is "address" or "address:port", the
// address a dotted IPv4 address, a host name or an IPv6 address (see TIPName; port 9100 when
// none is given). The connection is made at the first Read or Write, to the first of the
// host's addresses that answers, within connectLimit for all of them together (after the
// name's look-up, which has its own bound).
//
// Write gathers up to GatherSize bytes and hands them to the socket layer in one send: a send
// costs as much for one block as for sixty-four. Read, Close and Flush send what is gathered
// first; Abort drops it.
class TIPPort final : public TPort {
public:
    explicit TIPPort(const std::string& name,
                     std::chrono::milliseconds connectLimit = ConnectTimeLimit);
    TIPPort(const TIPPort&) = delete;
    TIPPort& operator=(const TIPPort&) = delete;
    ~TIPPort() override;

    void Read(void* buffer, int32_t count, int32_t& done) override;
    void Write(const void* buffer, int32_t count, int32_t& done) override;
    bool Flush() override;
    // Ends the job: shuts down the sending side and waits until the printer has taken every
    // byte (see AwaitDelivery); raises "Close" when it did not, or when releasing fails.
    void Close() override;
    // Resets the connection and releases it at once; what was gathered is dropped.
    void Abort() noexcept override;

    // Looks the host up if need be and connects; false when a wait was given up, and the port
    // stays unconnected.
    bool Open();
    bool EnsureOpen();
    // hint: added after the error code, to say what in the address the error may come from.
    [[noreturn]] void RaiseError(const std::string& operation, int32_t errorCode,
                                 const std::string& hint = {});

    const std::string& Address() const noexcept { return FAddress; }
    int32_t PortNumber() const noexcept { return FPortNumber; }
    THostKind HostKind() const noexcept { return FHostKind; }
    bool Connected() const noexcept { return FSocket != INVALID_SOCKET; }
    // The connection, for a protocol above the stream that waits for the printer's answers;
    // INVALID_SOCKET while unconnected. The port still owns it.
    TSocket Socket() const noexcept { return FSocket; }
    size_t Gathered() const noexcept override { return FGathered.size(); }
    // What is gathered and what the socket layer counts as not acknowledged by the printer;
    // only what is gathered when it cannot count.
    size_t Unacknowledged() const noexcept override;

    static constexpr size_t GatherSize = size_t{64} * 1024;

private:
    // Sends what is gathered, reconnecting once when the connection was reset before it took
    // a byte; raises "Write" or "Write after Reconnect". False when a wait was given up or the
    // connection took only part: the rest stays gathered, and the next call goes on with it.
    bool SendGathered();
    // closesocket; "Close" when it fails. The port holds no socket afterwards in any case.
    void ReleaseSocket();

    TSocket FSocket = INVALID_SOCKET;
    std::string FAddress;
    int32_t FPortNumber = 9100;
    THostKind FHostKind = THostKind::Ipv4;
    std::chrono::milliseconds FConnectLimit;
    // Bytes the current connection has taken. Only while it is 0 can a new connection carry
    // the job on without a gap or a duplicate at the printer: everything the job wrote is then
    // still gathered here.
    int64_t FAccepted = 0;
    std::string FGathered;
};

// The socket library: started once, by the factory, when the first network port is made, and
// cleaned up at program end if it was started.
int32_t StartSockets();
void StopSockets();
bool SocketsStarted();
// Tests may set the flag back to see the factory start the library again.
void SetSocketsStarted(bool started);
