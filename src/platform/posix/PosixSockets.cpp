#include "../Sockets.h"

#include "../ErrorCodes.h"
#include "../SocketLookup.h"
#include "../Waits.h"
#include "ErrnoMapping.h"
#include "PosixAddrInfo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// After the system's socket headers.
#include "../SystemSockaddr.h"

namespace {

// The error of the calling thread's last failed call, as WSAGetLastError keeps it.
thread_local int LastSocketError = 0;

int Fail() {
    LastSocketError = WinSocketError(errno);
    return SOCKET_ERROR;
}

int FailWith(int code) {
    LastSocketError = code;
    return SOCKET_ERROR;
}

int Fd(TSocket socket) {
    return static_cast<int>(socket);
}

// Waits until the socket is ready for the events (or has an error to tell), in slices that run
// the wait hook. 0 when ready; WSAETIMEDOUT when the bound passed; WSAEINTR when given up.
int WaitReady(int fd, short events, const TWaitBound& bound) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(bound.NextSlice().count()));
        if (ready > 0)
            return 0;
        if (ready < 0 && errno != EINTR)
            return WinSocketError(errno);
        if (bound.Expired())
            return WSAETIMEDOUT;
        if (RunWaitHook() == TWaitVerdict::Abandon)
            return WSAEINTR;
    }
}

// Sockets are non-blocking underneath: every wait happens here, in slices, never in the system.
class TPosixSocketApi final : public ISocketApi {
public:
    int WSAStartup(uint16_t) override { return 0; }
    int WSACleanup() override { return 0; }

    TSocket Socket(int family, int type, int protocol) override {
        const int domain = family == AF_INET_FAMILY    ? AF_INET
                           : family == AF_INET6_FAMILY ? AF_INET6
                                                       : -1;
        if (domain < 0 || type != SOCK_STREAM_TYPE) {
            FailWith(WinSocketError(EAFNOSUPPORT));
            return INVALID_SOCKET;
        }
        const int fd = ::socket(domain, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        if (fd < 0) {
            Fail();
            return INVALID_SOCKET;
        }
        return fd;
    }

    int Connect(TSocket socket, const TSockAddrIn& address,
                std::chrono::milliseconds timeLimit) override {
        // The designed-for platform refuses the unspecified address; Linux would connect to
        // this machine instead.
        if (IsUnspecifiedAddress(address))
            return FailWith(WSAEADDRNOTAVAIL);
        sockaddr_storage storage;
        const auto length = static_cast<socklen_t>(ToSockaddr(address, storage));
        if (length == 0)
            return FailWith(WinSocketError(EAFNOSUPPORT));
        if (::connect(Fd(socket), reinterpret_cast<const sockaddr*>(&storage), length) == 0)
            return 0;
        // Interrupted or not, a non-blocking connect goes on by itself.
        if (errno != EINPROGRESS && errno != EINTR)
            return Fail();
        const int waited = WaitReady(Fd(socket), POLLOUT, TWaitBound::After(timeLimit));
        if (waited != 0)
            return FailWith(waited);
        int error = 0;
        socklen_t errorLength = sizeof error;
        if (::getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0)
            return Fail();
        // A reset is only ever reported for an established connection (a refused handshake
        // is ECONNREFUSED): the connect succeeded, and the peer reset it at once. As after a
        // blocking connect, the next call on the socket tells.
        if (error == 0 || error == ECONNRESET)
            return 0;
        return FailWith(WinSocketError(error));
    }

    int Send(TSocket socket, const void* buffer, int32_t count, int flags) override {
        if (count < 0)
            return FailWith(WinSocketError(EINVAL));
        const char* bytes = static_cast<const char*>(buffer);
        int32_t sent = 0;
        TWaitBound stall = TWaitBound::After(SendStallLimit);
        for (;;) {
            // MSG_NOSIGNAL: a peer that went away gives EPIPE, never SIGPIPE.
            const ssize_t n = ::send(Fd(socket), bytes + sent, static_cast<size_t>(count - sent),
                                     flags | MSG_NOSIGNAL);
            if (n >= 0) {
                sent += static_cast<int32_t>(n);
                if (sent == count)
                    return sent;
                stall = TWaitBound::After(SendStallLimit);
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return sent > 0 ? sent : Fail();
            const int waited = WaitReady(Fd(socket), POLLOUT, stall);
            if (waited == WSAEINTR && sent > 0)
                return sent;
            if (waited != 0)
                return FailWith(waited);
        }
    }

    int Recv(TSocket socket, void* buffer, int32_t count, int flags) override {
        if (count < 0)
            return FailWith(WinSocketError(EINVAL));
        ssize_t got;
        do {
            got = ::recv(Fd(socket), buffer, static_cast<size_t>(count), flags);
        } while (got < 0 && errno == EINTR);
        return got < 0 ? Fail() : static_cast<int>(got);
    }

    int IoctlFionread(TSocket socket, uint32_t& pending) override {
        return IoctlCount(socket, FIONREAD, pending);
    }

    // On a connection the peer reset, the send queue's count proves nothing (it may be empty):
    // the reset is the answer, as Windows gives it. Asked only on a closed connection, as
    // asking clears the pending error.
    int IoctlOutq(TSocket socket, uint32_t& unacknowledged) override {
        uint32_t count = 0;
        if (IoctlCount(socket, SIOCOUTQ, count) != 0)
            return SOCKET_ERROR;
        tcp_info info{};
        socklen_t length = sizeof info;
        int pending = 0;
        if (::getsockopt(Fd(socket), IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
            info.tcpi_state == TCP_CLOSE && GetSockOptError(socket, pending) == 0 && pending != 0)
            return FailWith(pending);
        unacknowledged = count;
        return 0;
    }

    int Shutdown(TSocket socket, int how) override {
        const int mode = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
        if (::shutdown(Fd(socket), mode) == 0)
            return 0;
        const int shutdownError = errno;
        // A connection the peer reset is no longer connected: tell why, as the platform the
        // program was designed for does, rather than only that it is not.
        int pending = 0;
        if (shutdownError == ENOTCONN && GetSockOptError(socket, pending) == 0 && pending != 0)
            return FailWith(pending);
        return FailWith(WinSocketError(shutdownError));
    }

    int SelectRead(TSocket socket, int timeoutMs) override {
        pollfd p{Fd(socket), POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0)
            return errno == EINTR ? 0 : Fail();
        return ready > 0 ? 1 : 0;
    }

    int GetSockOptError(TSocket socket, int& error) override {
        int value = 0;
        socklen_t length = sizeof value;
        if (::getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &value, &length) != 0)
            return Fail();
        error = value == 0 ? 0 : WinSocketError(value);
        return 0;
    }

    int SetSockOptLinger(TSocket socket, bool on, uint16_t seconds) override {
        const linger value{on ? 1 : 0, seconds};
        return ::setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0
                                                                                          : Fail();
    }

    int CloseSocket(TSocket socket) override {
        // close is not retried on EINTR: the descriptor is gone either way on Linux.
        return ::close(Fd(socket)) == 0 ? 0 : Fail();
    }

    int GetAddrInfo(const std::string& node, bool numericHost,
                    std::vector<TSockAddrIn>& addresses) override {
        const int result = LookUpStreamAddresses(node, numericHost, addresses);
        if (result != 0)
            LastSocketError = result;
        return result;
    }

    int WSAGetLastError() override { return LastSocketError; }

private:
    // A byte count the kernel keeps for the socket (FIONREAD, SIOCOUTQ).
    static int IoctlCount(TSocket socket, unsigned long request, uint32_t& count) {
        int value = 0;
        if (::ioctl(Fd(socket), request, &value) != 0)
            return Fail();
        count = static_cast<uint32_t>(value);
        return 0;
    }
};

} // namespace

template <> std::unique_ptr<ISocketApi> TBackend<ISocketApi>::MakeReal() {
    return std::make_unique<TPosixSocketApi>();
}

uint32_t InetAddr(const char* text) {
    return ::inet_addr(text);
}

uint16_t HostToNetShort(uint16_t value) {
    return htons(value);
}
