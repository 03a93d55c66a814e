#include "../ErrorCodes.h"
#include "../Sockets.h"
#include "../Waits.h"

// After our own headers: the Windows headers define macros with the names they declare.
#include <winsock.h>

// Windows Sockets 1.1. Every socket is switched to non-blocking mode when it is made, so that
// connect, send and recv wait in slices and run the wait hook between them; to the caller they
// still behave as the blocking calls, except that a wait the hook gives up fails with WSAEINTR.
namespace {

enum class TReady { Read, Write, Connect };

int FailWith(int code) {
    ::WSASetLastError(code);
    return SOCKET_ERROR;
}

// Waits until the socket is ready. SOCKET_ERROR with the error set when the hook gave up, when
// select failed, or (for a connect) when the connection attempt failed.
int WaitUntilReady(SOCKET socket, TReady what) {
    for (;;) {
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket, &ready);
        FD_SET(socket, &failed);
        timeval slice{0, static_cast<long>(WaitSlice.count() * 1000)};
        const int count = ::select(0, what == TReady::Read ? &ready : nullptr,
                                   what == TReady::Read ? nullptr : &ready, &failed, &slice);
        if (count == SOCKET_ERROR)
            return SOCKET_ERROR;
        // A connection that was made and at once reset by the printer counts as made, as a
        // blocking connect returns before the reset: the next send reports the reset.
        if (count > 0 && FD_ISSET(socket, &failed) &&
            !(what == TReady::Connect && FD_ISSET(socket, &ready))) {
            int error = 0;
            int size = sizeof error;
            ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
            if (what == TReady::Connect && (error == WSAECONNRESET || error == WSAECONNABORTED))
                return 0;
            return FailWith(error != 0 ? error : WSAECONNRESET);
        }
        if (count > 0)
            return 0;
        if (RunWaitHook() == TWaitVerdict::Abandon)
            return FailWith(WSAEINTR);
    }
}

bool WouldBlock() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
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
        if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
            const int error = ::WSAGetLastError();
            ::closesocket(socket);
            FailWith(error);
            return static_cast<TSocket>(INVALID_SOCKET);
        }
        return static_cast<TSocket>(socket);
    }

    // The any-address is no printer: Windows refuses it with WSAEADDRNOTAVAIL. Wine passes it on
    // to Linux, which connects to this machine instead, so it is refused here.
    int Connect(TSocket socket, const TSockAddrIn& address) override {
        if (address.Address == INADDR_ANY)
            return FailWith(WSAEADDRNOTAVAIL);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = address.Port;
        sin.sin_addr.s_addr = address.Address;
        const SOCKET s = Native(socket);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0)
            return 0;
        if (!WouldBlock())
            return SOCKET_ERROR;
        return WaitUntilReady(s, TReady::Connect);
    }

    // Sends the whole buffer, as a blocking send does. When the hook gives up a wait after
    // some bytes were taken, the count taken so far is the result.
    int Send(TSocket socket, const void* buffer, int32_t count, int flags) override {
        if (count < 0)
            return FailWith(WSAEINVAL);
        const SOCKET s = Native(socket);
        const char* bytes = static_cast<const char*>(buffer);
        int32_t sent = 0;
        for (;;) {
            const int n = ::send(s, bytes + sent, count - sent, flags);
            if (n != SOCKET_ERROR) {
                sent += n;
                if (sent == count)
                    return sent;
                continue;
            }
            // Nothing here shuts a socket's sending side, so a shut-down error means the
            // printer reset the connection (Wine reports a reset seen before as shut down).
            if (::WSAGetLastError() == WSAESHUTDOWN)
                return FailWith(WSAECONNRESET);
            if (!WouldBlock())
                return SOCKET_ERROR;
            if (WaitUntilReady(s, TReady::Write) != 0) {
                if (sent > 0 && ::WSAGetLastError() == WSAEINTR)
                    return sent;
                return SOCKET_ERROR;
            }
        }
    }

    int Recv(TSocket socket, void* buffer, int32_t count, int flags) override {
        if (count < 0)
            return FailWith(WSAEINVAL);
        const SOCKET s = Native(socket);
        for (;;) {
            const int n = ::recv(s, static_cast<char*>(buffer), count, flags);
            if (n != SOCKET_ERROR || !WouldBlock())
                return n;
            if (WaitUntilReady(s, TReady::Read) != 0)
                return SOCKET_ERROR;
        }
    }

    int IoctlFionread(TSocket socket, uint32_t& pending) override {
        u_long value = 0;
        if (::ioctlsocket(Native(socket), FIONREAD, &value) != 0)
            return SOCKET_ERROR;
        pending = static_cast<uint32_t>(value);
        return 0;
    }

    int CloseSocket(TSocket socket) override { return ::closesocket(Native(socket)); }

    int WSAGetLastError() override { return ::WSAGetLastError(); }

private:
    static SOCKET Native(TSocket socket) { return static_cast<SOCKET>(socket); }
};

ISocketApi* CurrentSocketApi = nullptr;

} // namespace

ISocketApi& RealSocketApi() {
    // Never destroyed: exit handlers (the socket library's clean-up) may still use it.
    static TWin32SocketApi* const api = new TWin32SocketApi;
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
    return ::htons(value);
}
