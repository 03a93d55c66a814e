#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Sockets.h"

// The real socket layer, watched: it counts the sends and knows while one of them is waiting
// for the printer to take its bytes (the real layer then runs the wait hook, and so the
// window's message loop).
class TWatchedSockets : public ISocketApi {
public:
    int Sends = 0;
    bool InSend = false;
    int GivenUp = 0; // sends whose wait was given up

    int Send(TSocket socket, const void* buffer, int32_t count, int flags) override {
        ++Sends;
        InSend = true;
        const int sent = Real().Send(socket, buffer, count, flags);
        InSend = false;
        if (sent != count && (sent != SOCKET_ERROR || Real().WSAGetLastError() == WSAEINTR))
            ++GivenUp;
        return sent;
    }

    int WSAStartup(uint16_t version) override { return Real().WSAStartup(version); }
    int WSACleanup() override { return Real().WSACleanup(); }
    TSocket Socket(int family, int type, int protocol) override {
        return Real().Socket(family, type, protocol);
    }
    int Connect(TSocket socket, const TSockAddrIn& address,
                std::chrono::milliseconds timeLimit) override {
        return Real().Connect(socket, address, timeLimit);
    }
    int Recv(TSocket socket, void* buffer, int32_t count, int flags) override {
        return Real().Recv(socket, buffer, count, flags);
    }
    int IoctlFionread(TSocket socket, uint32_t& pending) override {
        return Real().IoctlFionread(socket, pending);
    }
    int IoctlOutq(TSocket socket, uint32_t& unacknowledged) override {
        return Real().IoctlOutq(socket, unacknowledged);
    }
    int Shutdown(TSocket socket, int how) override { return Real().Shutdown(socket, how); }
    int SelectRead(TSocket socket, int timeoutMs) override {
        return Real().SelectRead(socket, timeoutMs);
    }
    int GetSockOptError(TSocket socket, int& error) override {
        return Real().GetSockOptError(socket, error);
    }
    int SetSockOptLinger(TSocket socket, bool on, uint16_t seconds) override {
        return Real().SetSockOptLinger(socket, on, seconds);
    }
    int CloseSocket(TSocket socket) override { return Real().CloseSocket(socket); }
    int GetAddrInfo(const std::string& node, bool numericHost,
                    std::vector<TSockAddrIn>& addresses) override {
        return Real().GetAddrInfo(node, numericHost, addresses);
    }
    int WSAGetLastError() override { return Real().WSAGetLastError(); }

private:
    static ISocketApi& Real() { return TSocketBackend::Real(); }
    TScopedBackend<ISocketApi> FInUse{*this}; // the one in use while it lives
};
