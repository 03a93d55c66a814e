#include "Delivery.h"

#include "platform/ErrorCodes.h"
#include "platform/Waits.h"

#include <cstdint>
#include <optional>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// What the printer has shown of itself so far, and when.
class TDeliveryWatch {
public:
    // Nothing while the wait goes on; then 0 when the job was delivered, else the error code.
    std::optional<int> Judge(bool ended, uint32_t unacknowledged) {
        const auto now = TClock::now();
        // After the shutdown our own end of the stream is one of the unacknowledged bytes:
        // more than that at the printer's end means bytes it never took.
        if (ended && unacknowledged > 1)
            return WSAECONNRESET;
        if (unacknowledged == 0) {
            if (ended)
                return 0;
            if (!FAcknowledged) {
                FAcknowledged = true;
                FAllAcknowledgedAt = now;
            }
            if (now - FAllAcknowledgedAt >= DeliveryQuietTime)
                return 0;
            return std::nullopt;
        }
        if (unacknowledged < FLeast) {
            FLeast = unacknowledged;
            FProgressAt = now;
        }
        if (now - FProgressAt >= DeliveryStallLimit)
            return WSAETIMEDOUT;
        return std::nullopt;
    }

private:
    uint32_t FLeast = UINT32_MAX;
    TClock::time_point FProgressAt = TClock::now();
    bool FAcknowledged = false;
    TClock::time_point FAllAcknowledgedAt;
};

// Reads what the printer sent back, if anything, waiting at most one slice. 0, or the error.
int DrainOneSlice(ISocketApi& api, TSocket socket, bool& ended) {
    if (ended) {
        // The peer's end of stream keeps the socket readable: nothing to wait on but time.
        std::this_thread::sleep_for(WaitSlice);
        return 0;
    }
    const int readable = api.SelectRead(socket, static_cast<int>(WaitSlice.count()));
    if (readable == SOCKET_ERROR)
        return api.WSAGetLastError();
    if (readable == 0)
        return 0;
    char scratch[4096];
    const int got = api.Recv(socket, scratch, sizeof scratch, 0);
    if (got == 0)
        ended = true;
    if (got != SOCKET_ERROR)
        return 0;
    const int error = api.WSAGetLastError();
    return error == WSAEWOULDBLOCK ? 0 : error;
}

} // namespace

int AwaitDelivery(ISocketApi& api, TSocket socket) {
    if (api.Shutdown(socket, SD_SEND) != 0)
        return api.WSAGetLastError();
    TDeliveryWatch watch;
    bool ended = false;
    for (;;) {
        if (const int error = DrainOneSlice(api, socket, ended))
            return error;
        int pending = 0;
        if (api.GetSockOptError(socket, pending) != 0)
            return api.WSAGetLastError();
        if (pending != 0)
            return pending;
        uint32_t unacknowledged = 0;
        if (api.IoctlOutq(socket, unacknowledged) != 0)
            return api.WSAGetLastError();
        if (const std::optional<int> verdict = watch.Judge(ended, unacknowledged))
            return *verdict;
        if (RunWaitHook() == TWaitVerdict::Abandon)
            return WSAEINTR;
    }
}
