#pragma once

#include "platform/Sockets.h"
#include "platform/Waits.h"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

// The real socket layer, except that a send the printer does not take waits the way every
// platform wait does: in slices, with the wait hook between them, and it returns with what was
// taken so far (nothing) when the hook gives the wait up.
class THookedSockets : public ISocketApi {
public:
    THookedSockets() { SetSocketApi(this); }
    ~THookedSockets() override { SetSocketApi(nullptr); }

    std::atomic<int> StalledSends{0}; // sends that found the printer not taking anything
    int GivenUp = 0;

    int WSAStartup(uint16_t version) override { return Real().WSAStartup(version); }
    int WSACleanup() override { return Real().WSACleanup(); }
    TSocket Socket(int family, int type, int protocol) override {
        return Real().Socket(family, type, protocol);
    }
    int Connect(TSocket socket, const TSockAddrIn& address) override {
        return Real().Connect(socket, address);
    }
    int Send(TSocket socket, const void* buffer, int32_t count, int flags) override {
        const int fd = static_cast<int>(socket);
        for (bool stalled = false;;) {
            const ssize_t sent =
                ::send(fd, buffer, static_cast<size_t>(count), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent >= 0)
                return static_cast<int>(sent);
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return Real().Send(socket, buffer, count, flags); // the real error
            if (!stalled)
                ++StalledSends;
            stalled = true;
            if (RunWaitHook() == TWaitVerdict::Abandon) {
                ++GivenUp;
                return 0;
            }
            pollfd writable{fd, POLLOUT, 0};
            ::poll(&writable, 1, static_cast<int>(WaitSlice.count()));
        }
    }
    int Recv(TSocket socket, void* buffer, int32_t count, int flags) override {
        return Real().Recv(socket, buffer, count, flags);
    }
    int IoctlFionread(TSocket socket, uint32_t& pending) override {
        return Real().IoctlFionread(socket, pending);
    }
    int CloseSocket(TSocket socket) override { return Real().CloseSocket(socket); }
    int WSAGetLastError() override { return Real().WSAGetLastError(); }

private:
    static ISocketApi& Real() { return RealSocketApi(); }
};
