#include "IPPort.h"

#include "platform/ErrorCodes.h"
#include "platform/StrToInt.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool FSocketsStarted = false;

void CleanUpSocketsAtExit() {
    if (FSocketsStarted)
        StopSockets();
}

} // namespace

int32_t StartSockets() {
    return SocketApi().WSAStartup(0x0101);
}

void StopSockets() {
    SocketApi().WSACleanup();
}

bool SocketsStarted() {
    return FSocketsStarted;
}

void SetSocketsStarted(bool started) {
    static const bool registered = std::atexit(CleanUpSocketsAtExit) == 0;
    (void)registered;
    FSocketsStarted = started;
}

TIPPort::TIPPort(const std::string& name) : FAddress(name) {
    const auto colon = FAddress.find(':');
    if (colon != std::string::npos) {
        // Only the first colon splits; a later one makes the port text fail to convert.
        FPortNumber = StrToInt(FAddress.substr(colon + 1));
        FAddress.resize(colon);
    }
}

TIPPort::~TIPPort() {
    try {
        Close();
    } catch (...) {
        // Freed without an explicit Close: nobody is left to tell.
    }
}

void TIPPort::Open() {
    ISocketApi& api = SocketApi();
    FSocket = api.Socket(AF_INET_FAMILY, SOCK_STREAM_TYPE, 0);
    if (FSocket == INVALID_SOCKET)
        RaiseError("Open 4", api.WSAGetLastError());
    TSockAddrIn address;
    address.Family = AF_INET_FAMILY;
    // Port number: only the low 16 bits reach connect.
    address.Port = HostToNetShort(static_cast<uint16_t>(FPortNumber & 0xffff));
    address.Address = InetAddr(FAddress.c_str());
    if (api.Connect(FSocket, address) != 0) {
        const int error = api.WSAGetLastError();
        if (error == WSAECONNREFUSED)
            RaiseError("Open 5", WSAECONNREFUSED);
        RaiseError("Open 1", error);
    }
}

void TIPPort::Close() {
    if (FSocket == INVALID_SOCKET)
        return;
    ISocketApi& api = SocketApi();
    const TSocket socket = FSocket;
    FSocket = INVALID_SOCKET;
    if (api.CloseSocket(socket) != 0)
        RaiseError("Close", api.WSAGetLastError());
}

void TIPPort::Abort() noexcept {
    try {
        Close();
    } catch (...) {
        // Aborting never raises: the job's own error is the one that matters.
    }
}

void TIPPort::EnsureOpen() {
    if (FSocket == INVALID_SOCKET)
        Open();
}

void TIPPort::Read(void* buffer, int32_t count, int32_t& done) {
    TLockGuard guard(*this);
    EnsureOpen();
    ISocketApi& api = SocketApi();
    uint32_t pending = 0;
    if (api.IoctlFionread(FSocket, pending) != 0)
        RaiseError("Read 1", api.WSAGetLastError());
    const int64_t n = std::min<int64_t>(count, pending);
    done = 0;
    if (n < 1)
        return;
    done = api.Recv(FSocket, buffer, static_cast<int32_t>(n), 0);
    if (done == SOCKET_ERROR)
        RaiseError("Read 2", api.WSAGetLastError());
}

void TIPPort::Write(const void* buffer, int32_t count, int32_t& done) {
    TLockGuard guard(*this);
    EnsureOpen();
    done = 0;
    if (count == 0)
        return;
    ISocketApi& api = SocketApi();
    done = api.Send(FSocket, buffer, count, 0);
    if (done != SOCKET_ERROR)
        return;
    const int error = api.WSAGetLastError();
    if (error != WSAECONNRESET)
        RaiseError("Write", error);
    // The printer dropped the connection: one reconnection, one resend of the whole buffer.
    Close();
    Open();
    done = api.Send(FSocket, buffer, count, 0);
    if (done == SOCKET_ERROR)
        RaiseError("Write after Reconnect", api.WSAGetLastError());
}

void TIPPort::RaiseError(const std::string& operation, int32_t errorCode) {
    throw EPortError("Error " + operation + " " + FAddress + ". " + SysErrorMessage(errorCode) +
                     " (" + std::to_string(errorCode) + ")");
}
