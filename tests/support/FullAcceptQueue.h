#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A connection of the test's own that waits unaccepted in a loopback listener's queue of one
// (a capture printer with AcceptQueue 0 that is not accepting): while it is there, the next
// connect to that port waits for an answer that does not come.
class TFullAcceptQueue {
public:
    explicit TFullAcceptQueue(uint16_t port) {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (FFd >= 0 && ::connect(FFd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0)
            Release();
    }
    TFullAcceptQueue(const TFullAcceptQueue&) = delete;
    TFullAcceptQueue& operator=(const TFullAcceptQueue&) = delete;
    ~TFullAcceptQueue() { Release(); }

    bool Full() const { return FFd >= 0; }
    // Ends the waiting connection; once the listener has taken it, the queue has room again.
    void Release() {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};
