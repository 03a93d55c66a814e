#include "IPPort.h"

#include "Delivery.h"
#include "IPName.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Read by every thread that makes a network port (the workers of a fleet among them).
std::atomic<bool> FSocketsStarted{false};

void CleanUpSocketsAtExit() {
    if (FSocketsStarted)
        StopSockets();
}

// One connect attempt: the connected socket, or INVALID_SOCKET with the operation text and code
// of the failure; no operation text when the wait was given up.
struct TAttempt {
    TSocket Socket = INVALID_SOCKET;
    const char* Operation = nullptr;
    int Error = 0;
};

TAttempt TryConnect(ISocketApi& api, const TSockAddrIn& address,
                    std::chrono::milliseconds timeLimit) {
    TAttempt attempt;
    const TSocket socket = api.Socket(address.Family, SOCK_STREAM_TYPE, 0);
    if (socket == INVALID_SOCKET) {
        attempt.Operation = "Open 4";
        attempt.Error = api.WSAGetLastError();
        return attempt;
    }
    if (api.Connect(socket, address, timeLimit) == 0) {
        attempt.Socket = socket;
        return attempt;
    }
    attempt.Error = api.WSAGetLastError();
    // A socket whose connect failed or was given up is of no further use; the next Read or
    // Write connects anew.
    api.CloseSocket(socket);
    if (attempt.Error != WSAEINTR)
        attempt.Operation = attempt.Error == WSAECONNREFUSED ? "Open 5" : "Open 1";
    return attempt;
}

// What is left of the whole connect's time, shared evenly by the addresses still to try: a
// silent first address leaves the others their turn, and all of them end within the bound.
std::chrono::milliseconds ShareOfTimeLeft(TClock::time_point deadline, size_t addressesLeft) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now());
    if (left.count() <= 0)
        return std::chrono::milliseconds(0);
    return left / static_cast<int64_t>(addressesLeft);
}

// A name is looked up as it was typed: a blank at one of its ends, easily missed in the
// message, is said outright.
std::string BlankAtAnEnd(const std::string& address) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (!address.empty() && blank(address.front()))
        return "; the address begins with a blank";
    if (!address.empty() && blank(address.back()))
        return "; the address ends with a blank";
    return {};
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

TIPPort::TIPPort(const std::string& name, std::chrono::milliseconds connectLimit)
    : FConnectLimit(connectLimit) {
    TIPName parsed = ParseIPName(name);
    FAddress = std::move(parsed.Host);
    FPortNumber = parsed.PortNumber;
    FHostKind = parsed.Kind;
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
    std::vector<TSockAddrIn> addresses;
    if (FHostKind == THostKind::Ipv4) {
        TSockAddrIn address;
        address.Family = AF_INET_FAMILY;
        address.Address = InetAddr(FAddress.c_str());
        addresses.push_back(address);
    } else {
        const int found = api.GetAddrInfo(FAddress, FHostKind == THostKind::Ipv6, addresses);
        if (found == WSAEINTR)
            return false;
        if (found != 0 || addresses.empty())
            RaiseError("Open", found != 0 ? found : WSANO_DATA, BlankAtAnEnd(FAddress));
    }
    // The first address that connects; when none does, the last one's failure tells why.
    const TClock::time_point deadline = TClock::now() + FConnectLimit;
    TAttempt attempt;
    for (size_t i = 0; i < addresses.size(); ++i) {
        TSockAddrIn& address = addresses[i];
        address.Port = HostToNetShort(static_cast<uint16_t>(FPortNumber));
        attempt = TryConnect(api, address, ShareOfTimeLeft(deadline, addresses.size() - i));
        if (attempt.Socket != INVALID_SOCKET) {
            FSocket = attempt.Socket;
            FAccepted = 0;
            return true;
        }
        if (!attempt.Operation)
            return false;
    }
    RaiseError(attempt.Operation, attempt.Error);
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
    // Bytes still gathered (also after a reconnect that was given up) go out first: a Close
    // that dropped them would pass a job the printer never got whole.
    if (!FGathered.empty()) {
        bool sent = false;
        try {
            // A send that took only part went on until the connection failed or the wait was
            // given up; the next one tells which.
            for (size_t before = 0; EnsureOpen() && FGathered.size() != before;) {
                before = FGathered.size();
                if ((sent = SendGathered()))
                    break;
            }
        } catch (...) {
            Abort();
            throw;
        }
        if (!sent) {
            Abort();
            RaiseError("Close", WSAEINTR);
        }
    }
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
    // Bytes the printer never got stay unsent: the job ends where the printer is.
    FGathered.clear();
    if (FSocket == INVALID_SOCKET)
        return;
    ISocketApi& api = SocketApi();
    const TSocket socket = FSocket;
    FSocket = INVALID_SOCKET;
    // A reset tells the printer at once that the job ends here; nothing queued goes out.
    api.SetSockOptLinger(socket, true, 0);
    api.CloseSocket(socket);
}

size_t TIPPort::Unacknowledged() const noexcept {
    uint32_t outstanding = 0;
    if (FSocket == INVALID_SOCKET || SocketApi().IoctlOutq(FSocket, outstanding) != 0)
        outstanding = 0;
    // After the end of the stream the system counts that end as one more byte.
    const auto sent = static_cast<size_t>(FAccepted);
    return FGathered.size() + std::min<size_t>(outstanding, sent);
}

bool TIPPort::EnsureOpen() {
    return FSocket != INVALID_SOCKET || Open();
}

void TIPPort::Read(void* buffer, int32_t count, int32_t& done) {
    TLockGuard guard(*this);
    done = 0;
    if (!EnsureOpen())
        return;
    // A printer asked a question answers only once it has the question.
    if (!FGathered.empty() && !SendGathered())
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
    if (!EnsureOpen() || count <= 0)
        return;
    if (FGathered.capacity() < GatherSize)
        FGathered.reserve(GatherSize);
    const char* bytes = static_cast<const char*>(buffer);
    while (done < count) {
        // Only a full gathering is sent here; what is taken is counted once it is gathered.
        if (FGathered.size() == GatherSize && !SendGathered())
            return;
        const size_t n = std::min(static_cast<size_t>(count - done), GatherSize - FGathered.size());
        FGathered.append(bytes + done, n);
        done += static_cast<int32_t>(n);
    }
}

bool TIPPort::Flush() {
    TLockGuard guard(*this);
    if (FGathered.empty())
        return true;
    return EnsureOpen() && SendGathered();
}

bool TIPPort::SendGathered() {
    ISocketApi& api = SocketApi();
    const auto size = static_cast<int32_t>(FGathered.size());
    int sent = api.Send(FSocket, FGathered.data(), size, 0);
    if (sent == SOCKET_ERROR) {
        const int error = api.WSAGetLastError();
        if (error == WSAEINTR)
            return false; // given up before a byte was taken
        if (error != WSAECONNRESET || FAccepted > 0)
            RaiseError("Write", error);
        // Reset before this connection took a byte: nothing of the job went out on it, and all
        // of it is still gathered, so one new connection carries it without a gap or a
        // duplicate.
        ReleaseSocket();
        if (!Open())
            return false;
        sent = api.Send(FSocket, FGathered.data(), size, 0);
        if (sent == SOCKET_ERROR) {
            const int again = api.WSAGetLastError();
            if (again == WSAEINTR)
                return false;
            RaiseError("Write after Reconnect", again);
        }
    }
    sent = std::clamp(sent, 0, size);
    FAccepted += sent;
    // What the connection did not take waits for the next call: its failure comes with it.
    FGathered.erase(0, static_cast<size_t>(sent));
    return FGathered.empty();
}

void TIPPort::RaiseError(const std::string& operation, int32_t errorCode, const std::string& hint) {
    throw EPortError("Error " + operation + " " + FAddress + ". " + SysErrorMessage(errorCode) +
                     " (" + std::to_string(errorCode) + ")" + hint);
}
