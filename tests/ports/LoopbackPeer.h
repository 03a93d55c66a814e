#pragma once

#include "LoopbackName.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// A bare listening socket on 127.0.0.1, for peers that the capture printer does not play.
class TLoopbackListener {
public:
    explicit TLoopbackListener(int queue = 4) {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FFd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
            ::listen(FFd, queue) != 0)
            return; // Port() stays 0 and the test's connects are refused
        socklen_t len = sizeof sin;
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&sin), &len);
        FPort = ntohs(sin.sin_port);
    }
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;
    ~TLoopbackListener() { ::close(FFd); }

    uint16_t Port() const { return FPort; }
    // The next connection, waiting at most limitMs for one; -1 when none came.
    int Accept(int limitMs = 5000) {
        pollfd p{FFd, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0)
            return -1;
        return ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int FFd = -1;
    uint16_t FPort = 0;
};

// A loopback port number that nothing listens on.
inline uint16_t ClosedPort() {
    TLoopbackListener gone;
    return gone.Port(); // closed again when it goes
}

// Reads from fd until the end of the stream or limitMs without data; what arrived.
inline std::string ReadToEnd(int fd, int limitMs = 5000) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0)
            return bytes;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}
