#include "../ErrorCodes.h"
#include "../SocketLookup.h"
#include "../Sockets.h"
#include "../Waits.h"

// After our own headers: the Windows headers define macros with the names they declare. The
// TCP state query (SIO_TCP_INFO) is declared for Windows 10 1703 and later only.
#define NTDDI_VERSION 0x0A000003
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mstcpip.h>
// ws2tcpip.h names getaddrinfo GetAddrInfo too, the interface's own name for the call.
#undef GetAddrInfo

#include "../SystemSockaddr.h"
#include "Win32TcpState.h"

// Windows Sockets: the calls of version 1.1, with ws2_32's getaddrinfo, IPv6 endpoints and
// SIO_TCP_INFO for what 1.1 lacks. Every socket is switched to non-blocking mode when it is
// made, so that connect and send wait in slices and run the wait hook between them; to the
// caller they still behave as the blocking calls, except that a wait the hook gives up fails
// with WSAEINTR.
namespace {

int FailWith(int code) {
    ::WSASetLastError(code);
    return SOCKET_ERROR;
}

int LastError() {
    return ::WSAGetLastError();
}

// What a wait on a socket is for: data to read, room to send, or the end of a connection attempt.
enum class TReady { Read, Write, Connect };

// select on one socket, at most timeoutMs. Only a connection attempt asks for the failure set
// too: a connected socket that fails is readable and writable, and the next call tells why.
// Keeping a connected socket out of the failure set also keeps clear of a fault of Wine 8's
// server, which aborts on an assertion when such a socket in two sets is reset.
struct TSelected {
    int Count; // select's own result: SOCKET_ERROR, 0 when nothing happened in time
    bool Ready;
    bool Failed;
};

TSelected SelectOne(SOCKET socket, TReady what, int timeoutMs) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    if (what == TReady::Connect)
        FD_SET(socket, &failed);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int count = what == TReady::Read ? ::select(0, &ready, nullptr, &failed, &limit)
                                           : ::select(0, nullptr, &ready, &failed, &limit);
    if (count <= 0)
        return {count, false, false};
    return {count, FD_ISSET(socket, &ready) != 0, FD_ISSET(socket, &failed) != 0};
}

// Waits until the socket can take data or the connection attempt ended, in slices that run the
// wait hook. 0 when ready; else the error: the connection's own, WSAETIMEDOUT when the bound
// passed, WSAEINTR when the hook gave up.
int WaitReady(SOCKET socket, TReady what, const TWaitBound& bound) {
    for (;;) {
        const TSelected selected =
            SelectOne(socket, what, static_cast<int>(bound.NextSlice().count()));
        if (selected.Count == SOCKET_ERROR)
            return LastError();
        // A connection that was made and at once reset by the printer counts as made, as a
        // blocking connect returns before the reset: the next call reports the reset.
        if (selected.Failed && !(what == TReady::Connect && selected.Ready)) {
            int error = 0;
            int size = sizeof error;
            ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
            if (what == TReady::Connect && (error == WSAECONNRESET || error == WSAECONNABORTED))
                return 0;
            return error != 0 ? error : WSAECONNRESET;
        }
        if (selected.Count > 0)
            return 0;
        if (bound.Expired())
            return WSAETIMEDOUT;
        if (RunWaitHook() == TWaitVerdict::Abandon)
            return WSAEINTR;
    }
}

static_assert(static_cast<int>(TTcpState::TimeWait) == TCPSTATE_TIME_WAIT &&
              static_cast<int>(TTcpState::FinWait1) == TCPSTATE_FIN_WAIT_1);

// A refused SIO_TCP_INFO: a reset or a handle that is no socket is said as it is; any other
// refusal (WSAEOPNOTSUPP from Wine, WSAEINVAL from a Windows that lacks the query) means the
// system cannot tell.
int TcpInfoFailure(int error) {
    switch (error) {
    case WSAENOTSOCK:
    case WSANOTINITIALISED:
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
        return error;
    default:
        return WSAEOPNOTSUPP;
    }
}

// Whether a connection was reset, for where the system has given no error (0 when it was not):
// Wine reports a reset it has seen as the printer's orderly end (recv 0, SO_ERROR 0, shutdown
// succeeds), where Windows fails recv with WSAECONNRESET. A zero-length send is permitted and
// sends nothing: it succeeds on a connection that is up or that the printer only ended, and
// fails with the reset on one the printer reset. Once our own end of the stream is out, send
// answers WSAESHUTDOWN either way; then the poll state tells, an error beside the hang-up.
int ResetSeen(SOCKET socket) {
    if (::send(socket, "", 0, 0) == 0)
        return 0;
    const int error = LastError();
    switch (error) {
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
        return error;
    case WSAESHUTDOWN: {
        WSAPOLLFD state{socket, POLLRDNORM, 0};
        if (::WSAPoll(&state, 1, 0) == 1 && (state.revents & POLLERR) != 0)
            return WSAECONNRESET;
        return 0;
    }
    default:
        return 0;
    }
}

// Windows' getaddrinfo answers in WinSock numbering already (EAI_NONAME is WSAHOST_NOT_FOUND,
// EAI_AGAIN WSATRY_AGAIN, ...).
int LookUpStreamAddresses(const std::string& node, bool numericHost,
                          std::vector<TSockAddrIn>& addresses) {
    return WaitForLookup(
        [node, numericHost](std::vector<TSockAddrIn>& found) {
            return ResolveStreamAddresses(::getaddrinfo, node, numericHost, found);
        },
        addresses);
}

class TWin32SocketApi final : public ISocketApi {
public:
    int WSAStartup(uint16_t version) override {
        WSADATA description;
        return ::WSAStartup(version, &description);
    }

    int WSACleanup() override { return ::WSACleanup(); }

    TSocket Socket(int family, int type, int protocol) override {
        const SOCKET socket = ::socket(family, type, protocol);
        if (socket == INVALID_SOCKET)
            return static_cast<TSocket>(INVALID_SOCKET);
        u_long nonBlocking = 1;
        if (::ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking) != 0) {
            const int error = LastError();
            ::closesocket(socket);
            FailWith(error);
            return static_cast<TSocket>(INVALID_SOCKET);
        }
        return static_cast<TSocket>(socket);
    }

    // The unspecified address is no printer: Windows refuses it with WSAEADDRNOTAVAIL. Wine
    // passes it on to Linux, which connects to this machine instead, so it is refused here.
    int Connect(TSocket socket, const TSockAddrIn& address,
                std::chrono::milliseconds timeLimit) override {
        if (IsUnspecifiedAddress(address))
            return FailWith(WSAEADDRNOTAVAIL);
        sockaddr_storage storage;
        const int length = ToSockaddr(address, storage);
        if (length == 0)
            return FailWith(WSAEAFNOSUPPORT);
        const SOCKET s = Native(socket);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&storage), length) == 0)
            return 0;
        if (LastError() != WSAEWOULDBLOCK)
            return SOCKET_ERROR;
        const int waited = WaitReady(s, TReady::Connect, TWaitBound::After(timeLimit));
        return waited == 0 ? 0 : FailWith(waited);
    }

    // Sends the whole buffer, as a blocking send does. When the hook gives up a wait after
    // some bytes were taken, or the connection fails after some, the count taken so far is the
    // result.
    int Send(TSocket socket, const void* buffer, int32_t count, int flags) override {
        if (count < 0)
            return FailWith(WSAEINVAL);
        const SOCKET s = Native(socket);
        const char* bytes = static_cast<const char*>(buffer);
        int32_t sent = 0;
        TWaitBound stall = TWaitBound::After(SendStallLimit);
        for (;;) {
            const int n = ::send(s, bytes + sent, count - sent, flags);
            if (n != SOCKET_ERROR) {
                sent += n;
                if (sent == count)
                    return sent;
                stall = TWaitBound::After(SendStallLimit);
                continue;
            }
            const int error = LastError();
            if (error != WSAEWOULDBLOCK) {
                if (sent > 0)
                    return sent;
                // Only AwaitDelivery shuts a socket's sending side, after the last send, so a
                // shut-down error here means the printer reset the connection (Wine reports a
                // reset it saw before as shut down).
                return FailWith(error == WSAESHUTDOWN ? WSAECONNRESET : error);
            }
            const int waited = WaitReady(s, TReady::Write, stall);
            if (waited == WSAEINTR && sent > 0)
                return sent;
            if (waited != 0)
                return FailWith(waited);
        }
    }

    // Never waits: WSAEWOULDBLOCK when nothing has arrived. The printer's end of stream is 0
    // only when the connection was not reset.
    int Recv(TSocket socket, void* buffer, int32_t count, int flags) override {
        if (count < 0)
            return FailWith(WSAEINVAL);
        const SOCKET s = Native(socket);
        const int got = ::recv(s, static_cast<char*>(buffer), count, flags);
        if (got != 0 || count == 0)
            return got;
        const int reset = ResetSeen(s);
        return reset == 0 ? 0 : FailWith(reset);
    }

    int IoctlFionread(TSocket socket, uint32_t& pending) override {
        u_long value = 0;
        if (::ioctlsocket(Native(socket), static_cast<long>(FIONREAD), &value) != 0)
            return SOCKET_ERROR;
        pending = static_cast<uint32_t>(value);
        return 0;
    }

    // Judged by the connection's state (SIO_TCP_INFO, Windows 10 1703 and later), see
    // JudgeTcpState. Where the query is refused (Wine 8, older Windows) the system cannot tell,
    // unless the connection was reset: a reset after the printer's end of stream is seen by no
    // recv, and Wine's SO_ERROR does not report it.
    int IoctlOutq(TSocket socket, uint32_t& unacknowledged) override {
        DWORD version = 0;
        TCP_INFO_v0 info{};
        DWORD returned = 0;
        if (::WSAIoctl(Native(socket), SIO_TCP_INFO, &version, sizeof version, &info, sizeof info,
                       &returned, nullptr, nullptr) != 0) {
            const int failure = TcpInfoFailure(LastError());
            const int reset = failure == WSAEOPNOTSUPP ? ResetSeen(Native(socket)) : 0;
            return FailWith(reset != 0 ? reset : failure);
        }
        const auto state = static_cast<TTcpState>(info.State);
        // Asked only where the state cannot tell a reset from the end: asking clears it.
        int pending = 0;
        if (state == TTcpState::Closed && GetSockOptError(socket, pending) != 0)
            return SOCKET_ERROR;
        const int error = JudgeTcpState(state, info.BytesInFlight, pending, unacknowledged);
        return error == 0 ? 0 : FailWith(error);
    }

    int Shutdown(TSocket socket, int how) override {
        if (::shutdown(Native(socket), how) == 0)
            return 0;
        const int shutdownError = LastError();
        // A connection the peer reset is no longer connected: tell why rather than only that
        // it is not.
        int pending = 0;
        if ((shutdownError == WSAENOTCONN || shutdownError == WSAESHUTDOWN) &&
            GetSockOptError(socket, pending) == 0 && pending != 0)
            return FailWith(pending);
        return FailWith(shutdownError == WSAESHUTDOWN ? WSAECONNRESET : shutdownError);
    }

    int SelectRead(TSocket socket, int timeoutMs) override {
        const int count = SelectOne(Native(socket), TReady::Read, timeoutMs).Count;
        if (count == SOCKET_ERROR)
            return SOCKET_ERROR;
        return count > 0 ? 1 : 0;
    }

    int GetSockOptError(TSocket socket, int& error) override {
        int value = 0;
        int length = sizeof value;
        if (::getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value),
                         &length) != 0)
            return SOCKET_ERROR;
        error = value;
        return 0;
    }

    int SetSockOptLinger(TSocket socket, bool on, uint16_t seconds) override {
        const linger value{static_cast<u_short>(on ? 1 : 0), seconds};
        return ::setsockopt(Native(socket), SOL_SOCKET, SO_LINGER,
                            reinterpret_cast<const char*>(&value), sizeof value);
    }

    int CloseSocket(TSocket socket) override { return ::closesocket(Native(socket)); }

    int GetAddrInfo(const std::string& node, bool numericHost,
                    std::vector<TSockAddrIn>& addresses) override {
        const int result = LookUpStreamAddresses(node, numericHost, addresses);
        if (result != 0)
            ::WSASetLastError(result);
        return result;
    }

    int WSAGetLastError() override { return LastError(); }

private:
    static SOCKET Native(TSocket socket) { return static_cast<SOCKET>(socket); }
};

} // namespace

template <> std::unique_ptr<ISocketApi> TBackend<ISocketApi>::MakeReal() {
    return std::make_unique<TWin32SocketApi>();
}

uint32_t InetAddr(const char* text) {
    return ::inet_addr(text);
}

uint16_t HostToNetShort(uint16_t value) {
    return ::htons(value);
}
