#include "../Sockets.h"

#include "ErrnoMapping.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The error of the calling thread's last failed call, as WSAGetLastError keeps it.
thread_local int LastSocketError = 0;

int Fail() {
    LastSocketError = WinSocketError(errno);
    return SOCKET_ERROR;
}

class TPosixSocketApi final : public ISocketApi {
public:
    int WSAStartup(uint16_t) override { return 0; }
    int WSACleanup() override { return 0; }

    TSocket Socket(int family, int type, int protocol) override {
        if (family != AF_INET_FAMILY || type != SOCK_STREAM_TYPE) {
            LastSocketError = WinSocketError(EAFNOSUPPORT);
            return INVALID_SOCKET;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
        if (fd < 0) {
            Fail();
            return INVALID_SOCKET;
        }
        return fd;
    }

    int Connect(TSocket socket, const TSockAddrIn& address) override {
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = address.Port;
        sin.sin_addr.s_addr = address.Address;
        int rc;
        do {
            rc = ::connect(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&sin),
                           sizeof sin);
        } while (rc != 0 && errno == EINTR);
        return rc == 0 ? 0 : Fail();
    }

    int Send(TSocket socket, const void* buffer, int32_t count, int flags) override {
        if (count < 0) {
            LastSocketError = WinSocketError(EINVAL);
            return SOCKET_ERROR;
        }
        ssize_t sent;
        // MSG_NOSIGNAL: a peer that went away gives EPIPE, never SIGPIPE.
        do {
            sent = ::send(static_cast<int>(socket), buffer, static_cast<size_t>(count),
                          flags | MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent < 0 ? Fail() : static_cast<int>(sent);
    }

    int Recv(TSocket socket, void* buffer, int32_t count, int flags) override {
        if (count < 0) {
            LastSocketError = WinSocketError(EINVAL);
            return SOCKET_ERROR;
        }
        ssize_t got;
        do {
            got = ::recv(static_cast<int>(socket), buffer, static_cast<size_t>(count), flags);
        } while (got < 0 && errno == EINTR);
        return got < 0 ? Fail() : static_cast<int>(got);
    }

    int IoctlFionread(TSocket socket, uint32_t& pending) override {
        int value = 0;
        if (::ioctl(static_cast<int>(socket), FIONREAD, &value) != 0)
            return Fail();
        pending = static_cast<uint32_t>(value);
        return 0;
    }

    int CloseSocket(TSocket socket) override {
        // close is not retried on EINTR: the descriptor is gone either way on Linux.
        return ::close(static_cast<int>(socket)) == 0 ? 0 : Fail();
    }

    int WSAGetLastError() override { return LastSocketError; }
};

ISocketApi* CurrentSocketApi = nullptr;

} // namespace

ISocketApi& RealSocketApi() {
    // Never destroyed: exit handlers (the socket library's clean-up) may still use it.
    static TPosixSocketApi* const api = new TPosixSocketApi;
    return *api;
}

ISocketApi& SocketApi() {
    return CurrentSocketApi ? *CurrentSocketApi : RealSocketApi();
}

void SetSocketApi(ISocketApi* api) {
    CurrentSocketApi = api;
}

uint32_t InetAddr(const char* text) {
    return ::inet_addr(text);
}

uint16_t HostToNetShort(uint16_t value) {
    return htons(value);
}
