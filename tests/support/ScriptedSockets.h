#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Sockets.h"

#include <algorithm>
#include <map>
#include <vector>

// The real socket layer with faults that loopback cannot produce on demand: each fault is
// armed for a number of calls, then the call goes to the real socket.
class TScriptedSockets : public ISocketApi {
public:
    int StartupResult = 0;
    int FailSocketWith = 0;        // next Socket fails with this code
    int FailConnectWith = 0;       // next Connect fails with this code, nothing is sent
    std::vector<int> FailSendWith; // successive Send calls fail with these codes...
    int PassSends = 0;             // ...once this many have passed
    int32_t SendAtMost = 0;        // a Send takes at most this many bytes; 0: all it can
    int FailCloseWith = 0;         // next CloseSocket fails (after really closing)
    int FailIoctlWith = 0;
    int FailRecvWith = 0;
    int FailShutdownWith = 0;
    bool OutqUnknown = false; // IoctlOutq cannot count, as where the system cannot tell
    int FailOutqWith = 0;     // next IoctlOutq fails with this code (a reset it reports)
    int FailLookupWith = 0;   // next GetAddrInfo fails with this code
    std::vector<TSockAddrIn> LookupAnswer; // GetAddrInfo answers this when it is not empty

    int Startups = 0, Cleanups = 0, Sockets = 0, Connects = 0, Sends = 0, Closes = 0;
    int Shutdowns = 0, HardCloses = 0, Lookups = 0;
    int OutqCalls = 0; // how often the count of unacknowledged bytes was asked for
    std::vector<TSockAddrIn> ConnectedTo;
    std::vector<std::chrono::milliseconds> ConnectLimits; // the time each Connect was given

    int WSAStartup(uint16_t) override {
        ++Startups;
        return StartupResult;
    }
    int WSACleanup() override {
        ++Cleanups;
        return 0;
    }
    TSocket Socket(int family, int type, int protocol) override {
        ++Sockets;
        if (Take(FailSocketWith))
            return INVALID_SOCKET;
        return Real().Socket(family, type, protocol);
    }
    int Connect(TSocket socket, const TSockAddrIn& address,
                std::chrono::milliseconds timeLimit) override {
        ++Connects;
        ConnectedTo.push_back(address);
        ConnectLimits.push_back(timeLimit);
        if (Take(FailConnectWith))
            return SOCKET_ERROR;
        return Real().Connect(socket, address, timeLimit);
    }
    int Send(TSocket socket, const void* buffer, int32_t count, int flags) override {
        ++Sends;
        if (!FailSendWith.empty() && Sends > PassSends) {
            FLastError = FailSendWith.front();
            FailSendWith.erase(FailSendWith.begin());
            FOwnError = true;
            return SOCKET_ERROR;
        }
        FOwnError = false;
        if (SendAtMost > 0)
            count = std::min(count, SendAtMost);
        return Real().Send(socket, buffer, count, flags);
    }
    int Recv(TSocket socket, void* buffer, int32_t count, int flags) override {
        if (Take(FailRecvWith))
            return SOCKET_ERROR;
        return Real().Recv(socket, buffer, count, flags);
    }
    int IoctlFionread(TSocket socket, uint32_t& pending) override {
        if (Take(FailIoctlWith))
            return SOCKET_ERROR;
        return Real().IoctlFionread(socket, pending);
    }
    int IoctlOutq(TSocket socket, uint32_t& unacknowledged) override {
        ++OutqCalls;
        if (Take(FailOutqWith))
            return SOCKET_ERROR;
        int unknown = OutqUnknown ? WSAEOPNOTSUPP : 0;
        if (Take(unknown))
            return SOCKET_ERROR;
        return Real().IoctlOutq(socket, unacknowledged);
    }
    int Shutdown(TSocket socket, int how) override {
        ++Shutdowns;
        if (Take(FailShutdownWith))
            return SOCKET_ERROR;
        return Real().Shutdown(socket, how);
    }
    int SelectRead(TSocket socket, int timeoutMs) override {
        FOwnError = false;
        return Real().SelectRead(socket, timeoutMs);
    }
    int GetSockOptError(TSocket socket, int& error) override {
        FOwnError = false;
        return Real().GetSockOptError(socket, error);
    }
    int SetSockOptLinger(TSocket socket, bool on, uint16_t seconds) override {
        HardCloses += on && seconds == 0;
        FOwnError = false;
        return Real().SetSockOptLinger(socket, on, seconds);
    }
    int GetAddrInfo(const std::string& node, bool numericHost,
                    std::vector<TSockAddrIn>& addresses) override {
        ++Lookups;
        if (Take(FailLookupWith))
            return FLastError;
        if (!LookupAnswer.empty()) {
            addresses = LookupAnswer;
            return 0;
        }
        return Real().GetAddrInfo(node, numericHost, addresses);
    }
    int CloseSocket(TSocket socket) override {
        ++Closes;
        const int rc = Real().CloseSocket(socket);
        if (Take(FailCloseWith))
            return SOCKET_ERROR;
        return rc;
    }
    int WSAGetLastError() override { return FOwnError ? FLastError : Real().WSAGetLastError(); }

private:
    static ISocketApi& Real() { return TSocketBackend::Real(); }

    // Consumes an armed fault: the call fails with its code.
    bool Take(int& fault) {
        FOwnError = fault != 0;
        if (!FOwnError)
            return false;
        FLastError = fault;
        fault = 0;
        return true;
    }

    int FLastError = 0;
    bool FOwnError = false;
    TScopedBackend<ISocketApi> FInUse{*this}; // the one in use while it lives
};
