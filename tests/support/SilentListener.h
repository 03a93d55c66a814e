#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A listener on 127.0.0.1 that never accepts and whose accept queue is full: the system drops
// every further connection request, so a connect to it waits for an answer that never comes,
// as one to a host that stays silent does. Port() is 0 when it could not be set up.
class TSilentListener {
public:
    TSilentListener() {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A queue of 0 holds one connection that is not accepted: the filler's.
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
            ::listen(FListener, 0) != 0)
            return;
        socklen_t length = sizeof sin;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&sin), &length);
        FFiller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(FFiller, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0)
            FPort = ntohs(sin.sin_port);
    }
    TSilentListener(const TSilentListener&) = delete;
    TSilentListener& operator=(const TSilentListener&) = delete;
    ~TSilentListener() {
        ::close(FFiller);
        ::close(FListener);
    }

    uint16_t Port() const { return FPort; }

private:
    int FListener = -1;
    int FFiller = -1;
    uint16_t FPort = 0;
};
