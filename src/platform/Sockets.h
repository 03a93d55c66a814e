#pragma once

#include "Backend.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A socket interface shaped like Windows Sockets, so the ports keep one set of rules and error
// codes (Windows numbering) on every platform. Tests may install a fault-injecting fake.
//
// Connect, Send and GetAddrInfo behave as blocking calls, but they wait in slices that run the
// wait hook (platform/Waits.h). When the hook gives the wait up, the call fails with WSAEINTR,
// as a cancelled blocking call does; each has its own bound besides:
// - Connect: the time limit it is given, then WSAETIMEDOUT;
// - Send: SendStallLimit without the peer taking a byte, then WSAETIMEDOUT;
// - GetAddrInfo: LookupTimeLimit, then WSATRY_AGAIN.
// Recv never waits.
//
// A whole connect, over all of a host's addresses: the initial SYN and two retries, as the
// platform the program was designed for allows one address.
constexpr std::chrono::seconds ConnectTimeLimit{21};
// A printer may stop reading for a while (out of paper, warming up); as long as the parallel
// port's write time-out, so every kind of printer gets the same grace.
constexpr std::chrono::seconds SendStallLimit{300};
// A resolver asking unreachable name servers in turn (5 s each, two tries) gives up by then.
constexpr std::chrono::seconds LookupTimeLimit{20};

using TSocket = intptr_t;
constexpr TSocket INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr int AF_UNSPEC_FAMILY = 0;
constexpr int AF_INET_FAMILY = 2;
constexpr int AF_INET6_FAMILY = 23;
constexpr int SOCK_STREAM_TYPE = 1;
constexpr uint32_t INADDR_NONE_VALUE = 0xffffffffu;
// Which direction Shutdown ends.
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// An IPv4 or IPv6 endpoint, as SOCKADDR_INET holds either; port and IPv4 address in network
// byte order.
struct TSockAddrIn {
    uint16_t Family = 0;
    uint16_t Port = 0;
    uint32_t Address = 0;      // AF_INET_FAMILY
    uint8_t Address6[16] = {}; // AF_INET6_FAMILY
    uint32_t ScopeId = 0;      // AF_INET6_FAMILY: the interface of a link-local address
};

class ISocketApi {
public:
    virtual ~ISocketApi() = default;
    virtual int WSAStartup(uint16_t version) = 0;
    virtual int WSACleanup() = 0;
    virtual TSocket Socket(int family, int type, int protocol) = 0;
    // Waits at most timeLimit for the peer's answer. Refuses the unspecified address (0.0.0.0,
    // ::) with WSAEADDRNOTAVAIL without connecting.
    virtual int Connect(TSocket socket, const TSockAddrIn& address,
                        std::chrono::milliseconds timeLimit) = 0;
    // Returns when every byte was taken; the count taken so far when the connection fails or
    // the wait is given up after some bytes were taken (the error then comes with the next
    // call), SOCKET_ERROR when none was.
    virtual int Send(TSocket socket, const void* buffer, int32_t count, int flags) = 0;
    // WSAEWOULDBLOCK when nothing has arrived.
    virtual int Recv(TSocket socket, void* buffer, int32_t count, int flags) = 0;
    // Bytes received and waiting; 0 on success, SOCKET_ERROR on failure.
    virtual int IoctlFionread(TSocket socket, uint32_t& pending) = 0;
    // What of the stream the peer has not acknowledged yet: the bytes written, the end of the
    // stream (after Shutdown with SD_SEND) counting as one. 0 on success, SOCKET_ERROR on
    // failure. unacknowledged is 0 only when the system proves that the peer acknowledged
    // every byte and our end of the stream; it is positive while something is provably
    // outstanding (it may count less than all that is). When the system cannot tell, the call
    // fails with WSAEOPNOTSUPP: on Windows before our end of the stream, or where SIO_TCP_INFO
    // is missing (Wine, Windows before 10 1703). Other failures are the connection's own
    // (a reset the call saw, WSAENOTSOCK).
    virtual int IoctlOutq(TSocket socket, uint32_t& unacknowledged) = 0;
    virtual int Shutdown(TSocket socket, int how) = 0;
    // select on one socket for reading: waits at most timeoutMs (never runs the wait hook);
    // 1 when it is readable (data, the peer's end of stream, or an error), 0 when not.
    virtual int SelectRead(TSocket socket, int timeoutMs) = 0;
    // getsockopt SO_ERROR: the connection's pending error (0: none), which it clears.
    virtual int GetSockOptError(TSocket socket, int& error) = 0;
    // setsockopt SO_LINGER; on with 0 seconds makes CloseSocket reset the connection at once.
    virtual int SetSockOptLinger(TSocket socket, bool on, uint16_t seconds) = 0;
    virtual int CloseSocket(TSocket socket) = 0;
    // The stream addresses of a host name or numeric address (only a numeric one with
    // numericHost, as AI_NUMERICHOST asks), in the resolver's order, port 0; 0 on success,
    // else the error code (WSAHOST_NOT_FOUND, WSATRY_AGAIN, ...).
    virtual int GetAddrInfo(const std::string& node, bool numericHost,
                            std::vector<TSockAddrIn>& addresses) = 0;
    virtual int WSAGetLastError() = 0;
};

using TSocketBackend = TBackend<ISocketApi>;
template <> std::unique_ptr<ISocketApi> TBackend<ISocketApi>::MakeReal();

// The socket backend in use.
inline ISocketApi& SocketApi() {
    return TSocketBackend::Current();
}

// Dotted IPv4 text to an address in network byte order; INADDR_NONE_VALUE when it is none.
uint32_t InetAddr(const char* text);
uint16_t HostToNetShort(uint16_t value);
