#include "IPPort.h"

#include "Delivery.h"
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
    // Freed without Close or Abort: released without waiting, and nobody is left to tell.
    try {
        ReleaseSocket();
    } catch (...) {
    }
}

bool TIPPort::Open() {
    ISocketApi& api = SocketApi();
    const TSocket socket = api.Socket(AF_INET_FAMILY, SOCK_STREAM_TYPE, 0);
    if (socket == INVALID_SOCKET)
        RaiseError("Open 4", api.WSAGetLastError());
    TSockAddrIn address;
    address.Family = AF_INET_FAMILY;
    // Port number: only the low 16 bits reach connect.
    address.Port = HostToNetShort(static_cast<uint16_t>(FPortNumber & 0xffff));
    address.Address = InetAddr(FAddress.c_str());
    if (api.Connect(socket, address) != 0) {
        const int error = api.WSAGetLastError();
        // A socket whose connect failed or was given up is of no further use; the next Read
        // or Write connects anew.
        api.CloseSocket(socket);
        if (error == WSAEINTR)
            return false;
        if (error == WSAECONNREFUSED)
            RaiseError("Open 5", WSAECONNREFUSED);
        RaiseError("Open 1", error);
    }
    FSocket = socket;
    FAccepted = 0;
    return true;
}

void TIPPort::ReleaseSocket() {
    if (FSocket == INVALID_SOCKET)
        return;
    ISocketApi& api = SocketApi();
    const TSocket socket = FSocket;
    FSocket = INVALID_SOCKET;
    if (api.CloseSocket(socket) != 0)
        RaiseError("Close", api.WSAGetLastError());
}

void TIPPort::Close() {
    if (FSocket == INVALID_SOCKET)
        return;
    const int undelivered = AwaitDelivery(SocketApi(), FSocket);
    if (undelivered != 0) {
        Abort();
        RaiseError("Close", undelivered);
    }
    ReleaseSocket();
}

void TIPPort::Abort() noexcept {
    if (FSocket == INVALID_SOCKET)
        return;
    ISocketApi& api = SocketApi();
    const TSocket socket = FSocket;
    FSocket = INVALID_SOCKET;
    // A reset tells the printer at once that the job ends here; nothing queued goes out.
    api.SetSockOptLinger(socket, true, 0);
    api.CloseSocket(socket);
}

bool TIPPort::EnsureOpen() {
    return FSocket != INVALID_SOCKET || Open();
}

void TIPPort::Read(void* buffer, int32_t count, int32_t& done) {
    TLockGuard guard(*this);
    done = 0;
    if (!EnsureOpen())
        return;
    ISocketApi& api = SocketApi();
    uint32_t pending = 0;
    if (api.IoctlFionread(FSocket, pending) != 0)
        RaiseError("Read 1", api.WSAGetLastError());
    const int64_t n = std::min<int64_t>(count, pending);
    if (n < 1)
        return;
    done = api.Recv(FSocket, buffer, static_cast<int32_t>(n), 0);
    if (done == SOCKET_ERROR)
        RaiseError("Read 2", api.WSAGetLastError());
}

void TIPPort::Write(const void* buffer, int32_t count, int32_t& done) {
    TLockGuard guard(*this);
    done = 0;
    if (!EnsureOpen() || count == 0)
        return;
    ISocketApi& api = SocketApi();
    int sent = api.Send(FSocket, buffer, count, 0);
    if (sent == SOCKET_ERROR) {
        const int error = api.WSAGetLastError();
        if (error == WSAEINTR)
            return; // given up before a byte was taken
        if (error != WSAECONNRESET || FAccepted > 0)
            RaiseError("Write", error);
        // Reset before this connection took a byte: nothing of the job went out on it, so
        // one new connection carries the whole buffer without a gap or a duplicate.
        ReleaseSocket();
        if (!Open())
            return;
        sent = api.Send(FSocket, buffer, count, 0);
        if (sent == SOCKET_ERROR) {
            const int again = api.WSAGetLastError();
            if (again == WSAEINTR)
                return;
            RaiseError("Write after Reconnect", again);
        }
    }
    FAccepted += sent;
    done = sent;
}

void TIPPort::RaiseError(const std::string& operation, int32_t errorCode) {
    throw EPortError("Error " + operation + " " + FAddress + ". " + SysErrorMessage(errorCode) +
                     " (" + std::to_string(errorCode) + ")");
}
