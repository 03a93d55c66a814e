#pragma once

#include "Port.h"
#include "platform/Sockets.h"

#include <string>

// A printer reached over a raw TCP connection. The name is "address" or "address:port"
// (port 9100 when none is given); the connection is made at the first Read or Write.
class TIPPort final : public TPort {
public:
    explicit TIPPort(const std::string& name);
    TIPPort(const TIPPort&) = delete;
    TIPPort& operator=(const TIPPort&) = delete;
    ~TIPPort() override;

    void Read(void* buffer, int32_t count, int32_t& done) override;
    void Write(const void* buffer, int32_t count, int32_t& done) override;
    void Close() override;
    void Abort() noexcept override;

    void Open();
    void EnsureOpen();
    [[noreturn]] void RaiseError(const std::string& operation, int32_t errorCode);

    const std::string& Address() const noexcept { return FAddress; }
    int32_t PortNumber() const noexcept { return FPortNumber; }
    bool Connected() const noexcept { return FSocket != INVALID_SOCKET; }

private:
    TSocket FSocket = INVALID_SOCKET;
    std::string FAddress;
    int32_t FPortNumber = 9100;
};

// The socket library: started once, by the factory, when the first network port is made, and
// cleaned up at program end if it was started.
int32_t StartSockets();
void StopSockets();
bool SocketsStarted();
// Tests may set the flag back to see the factory start the library again.
void SetSocketsStarted(bool started);
