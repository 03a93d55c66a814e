#include "Delivery.h"

#include "platform/ErrorCodes.h"
#include "platform/Waits.h"

#include <cstdint>
#include <optional>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// What the socket shows of the printer after one slice.
struct TSighting {
    bool Ended = false; // the printer has ended its side (so far, at any time)
    // Bytes written that it has not acknowledged, our end of stream counting as one once it is
    // out; nothing when the socket layer cannot count them.
    std::optional<uint32_t> Unacknowledged;
};

// What the printer has shown of itself so far, and when; decides when our end of stream goes
// out and when the job is delivered.
class TDeliveryWatch {
public:
    explicit TDeliveryWatch(const TDeliveryTimes& times) : FTimes(times) {}

    bool ShutDown() const noexcept { return FShutDown; }

    // True when our end of stream is to go out now.
    bool TimeToShutDown(const TSighting& seen) {
        const auto now = TClock::now();
        if (seen.Unacknowledged && *seen.Unacknowledged > 0)
            return false;
        Note(seen, now);
        return !seen.Ended || now - Later(FEndedAt, FAcknowledgedAt) >= FTimes.ResetGrace;
    }

    void NoteShutDown() {
        FShutDown = true;
        FShutDownAt = TClock::now();
        // Our end of stream is one byte more to be acknowledged: progress is counted anew.
        FLeast = UINT32_MAX;
        FProgressAt = FShutDownAt;
        FAcknowledged = false;
    }

    // After our end of stream: nothing while the wait goes on, then 0 when the job was
    // delivered.
    std::optional<int> Verdict(const TSighting& seen) {
        const auto now = TClock::now();
        if (!seen.Unacknowledged) {
            if (seen.Ended && now - FShutDownAt >= FTimes.ResetGrace)
                return 0;
            return std::nullopt;
        }
        if (*seen.Unacknowledged > 0)
            return std::nullopt;
        Note(seen, now);
        if (seen.Ended || now - FAcknowledgedAt >= FTimes.Quiet)
            return 0;
        return std::nullopt;
    }

    // WSAETIMEDOUT when the printer has taken nothing for the stall bound.
    std::optional<int> Stalled(const TSighting& seen) {
        const auto now = TClock::now();
        if (seen.Unacknowledged) {
            if (*seen.Unacknowledged == 0)
                FProgressAt = now;
            else if (*seen.Unacknowledged < FLeast) {
                FLeast = *seen.Unacknowledged;
                FProgressAt = now;
            }
        } else if (!FShutDown || seen.Ended) {
            // Nothing to count before our end of stream; after it, only the printer's end says
            // it went on.
            FProgressAt = now;
        }
        if (now - FProgressAt >= FTimes.Stall)
            return WSAETIMEDOUT;
        return std::nullopt;
    }

private:
    static TClock::time_point Later(TClock::time_point a, TClock::time_point b) {
        return a < b ? b : a;
    }

    // Keeps when everything was first acknowledged and when the printer's end was first seen.
    void Note(const TSighting& seen, TClock::time_point now) {
        if (!FAcknowledged) {
            FAcknowledged = true;
            FAcknowledgedAt = now;
        }
        if (seen.Ended && !FEnded) {
            FEnded = true;
            FEndedAt = now;
        }
    }

    const TDeliveryTimes FTimes;
    bool FShutDown = false;
    TClock::time_point FShutDownAt;
    uint32_t FLeast = UINT32_MAX;
    TClock::time_point FProgressAt = TClock::now();
    bool FAcknowledged = false;
    TClock::time_point FAcknowledgedAt;
    bool FEnded = false;
    TClock::time_point FEndedAt;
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

// One look at the socket after a slice: 0 and what was seen, or the connection's error.
int Look(ISocketApi& api, TSocket socket, TSighting& seen) {
    if (const int error = DrainOneSlice(api, socket, seen.Ended))
        return error;
    int pending = 0;
    if (api.GetSockOptError(socket, pending) != 0)
        return api.WSAGetLastError();
    if (pending != 0)
        return pending;
    uint32_t unacknowledged = 0;
    if (api.IoctlOutq(socket, unacknowledged) == 0) {
        seen.Unacknowledged = unacknowledged;
        return 0;
    }
    const int error = api.WSAGetLastError();
    seen.Unacknowledged.reset();
    return error == WSAEOPNOTSUPP ? 0 : error;
}

} // namespace

int AwaitDelivery(ISocketApi& api, TSocket socket, const TDeliveryTimes& times) {
    TDeliveryWatch watch(times);
    TSighting seen;
    for (;;) {
        if (const int error = Look(api, socket, seen))
            return error;
        if (!watch.ShutDown() && watch.TimeToShutDown(seen)) {
            if (api.Shutdown(socket, SD_SEND) != 0)
                return api.WSAGetLastError();
            watch.NoteShutDown();
            continue; // the end of stream counts from the next look on
        }
        if (watch.ShutDown()) {
            if (const std::optional<int> verdict = watch.Verdict(seen))
                return *verdict;
        }
        if (const std::optional<int> stalled = watch.Stalled(seen))
            return *stalled;
        if (RunWaitHook() == TWaitVerdict::Abandon)
            return WSAEINTR;
    }
}
