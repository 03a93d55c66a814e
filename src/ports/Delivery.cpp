#include "Delivery.h"

#include "platform/ErrorCodes.h"
#include "platform/Waits.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::microseconds;

// A count that no event announces is looked at again this soon at first, and at most a slice
// later. While the printer takes bytes, the next look comes when it would be halfway to taking
// the rest at its pace (so the last acknowledgement is met within a little of its coming, and a
// slow printer with megabytes to go is not asked a thousand times a second); while it takes
// none, each look waits twice as long as the one before (a printer out of paper may stay so for
// minutes).
constexpr microseconds FirstLookAfter{100};
constexpr microseconds LongestLookWhileEnded{1000};

// What the socket shows of the printer after one look.
struct TSighting {
    bool Ended = false; // the printer has ended its side (so far, at any time)
    // Bytes written that it has not acknowledged, our end of stream counting as one once it is
    // out; nothing when the socket layer cannot count them.
    std::optional<uint32_t> Unacknowledged;

    bool Outstanding() const { return Unacknowledged && *Unacknowledged > 0; }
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
        if (seen.Outstanding())
            return false;
        Note(seen, now);
        if (seen.Ended)
            return now - Later(FEndedAt, FAcknowledgedAt) >= FTimes.ResetGrace;
        return now >= EarlyEndWatchedUntil();
    }

    // How long the early end is still watched for: until then a wait for the printer ends at
    // the time, not a slice later. Zero once nothing is waited for that way.
    TClock::duration EarlyEndLeft(const TSighting& seen) const {
        if (FShutDown || seen.Ended || seen.Outstanding())
            return TClock::duration::zero();
        return std::max(EarlyEndWatchedUntil() - TClock::now(), TClock::duration::zero());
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

    TClock::time_point EarlyEndWatchedUntil() const { return FStartedAt + FTimes.EarlyEnd; }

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
    const TClock::time_point FStartedAt = TClock::now();
    bool FShutDown = false;
    TClock::time_point FShutDownAt;
    uint32_t FLeast = UINT32_MAX;
    TClock::time_point FProgressAt = TClock::now();
    bool FAcknowledged = false;
    TClock::time_point FAcknowledgedAt;
    bool FEnded = false;
    TClock::time_point FEndedAt;
};

// Waits at most span for the printer to send something (data, its end of stream or a reset):
// 1 when it did, 0 when not, SOCKET_ERROR. The socket layer waits in whole milliseconds; the
// rest is slept, and looked at after.
int WaitForPrinter(ISocketApi& api, TSocket socket, TClock::duration span) {
    const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(span);
    const int readable = api.SelectRead(socket, static_cast<int>(wholeMs.count()));
    if (readable != 0 || span == wholeMs)
        return readable;
    std::this_thread::sleep_for(span - wholeMs);
    return api.SelectRead(socket, 0);
}

// Reads what the printer sent back, if anything, waiting at most span. 0, or the error.
int Drain(ISocketApi& api, TSocket socket, TClock::duration span, bool& ended) {
    if (ended) {
        // The peer's end of stream keeps the socket readable: nothing to wait on but time.
        std::this_thread::sleep_for(span);
        return 0;
    }
    const int readable = WaitForPrinter(api, socket, span);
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

// One look at the socket after waiting at most span: 0 and what was seen, or the connection's
// error.
int Look(ISocketApi& api, TSocket socket, TClock::duration span, TSighting& seen) {
    if (const int error = Drain(api, socket, span, seen.Ended))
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

// How long the next look waits. An event the socket announces (the printer's data, end or
// reset) ends a wait at once, so a wait for one alone may take a slice, or what is left of the
// early end's watch. What no event announces (the count of unacknowledged bytes; time, once the
// printer's end keeps the socket readable) is looked at again soon, then less often.
class TLookPace {
public:
    TClock::duration Next(const TDeliveryWatch& watch, const TSighting& seen) {
        const auto now = TClock::now();
        const std::optional<uint32_t> before = std::exchange(FLastCount, seen.Unacknowledged);
        const TClock::duration since = now - std::exchange(FLastAt, now);
        if (seen.Ended) {
            // Only time is waited for (the reset grace, the quiet time, the count).
            return Backed(LongestLookWhileEnded);
        }
        if (!seen.Outstanding()) {
            const TClock::duration early = watch.EarlyEndLeft(seen);
            return early > TClock::duration::zero() ? std::min<TClock::duration>(early, WaitSlice)
                                                    : WaitSlice;
        }
        if (!before || *before <= *seen.Unacknowledged)
            return Backed(WaitSlice);
        // Taking bytes: half the time the rest would take at this pace.
        const double taken = *before - *seen.Unacknowledged;
        const auto half = std::chrono::duration_cast<TClock::duration>(
            since * (*seen.Unacknowledged / taken / 2));
        FBackOff = FirstLookAfter;
        return std::clamp<TClock::duration>(half, FirstLookAfter, WaitSlice);
    }

    // Our end of stream is out: its acknowledgement comes one round trip later.
    void Restart() { FBackOff = FirstLookAfter; }

private:
    // The wait that is due, and twice as long the next time, up to longest.
    TClock::duration Backed(TClock::duration longest) {
        const TClock::duration span = std::min<TClock::duration>(FBackOff, longest);
        FBackOff =
            std::min<microseconds>(FBackOff * 2, std::chrono::duration_cast<microseconds>(longest));
        return span;
    }

    microseconds FBackOff = FirstLookAfter;
    std::optional<uint32_t> FLastCount;
    TClock::time_point FLastAt = TClock::now();
};

} // namespace

int AwaitDelivery(ISocketApi& api, TSocket socket, const TDeliveryTimes& times) {
    TDeliveryWatch watch(times);
    TSighting seen;
    TLookPace pace;
    // The first look waits for nothing: what is there already (an end, a reset, every byte
    // acknowledged) decides the next.
    TClock::duration span = TClock::duration::zero();
    auto hookDue = TClock::now() + WaitSlice;
    for (;;) {
        if (const int error = Look(api, socket, span, seen))
            return error;
        if (!watch.ShutDown() && watch.TimeToShutDown(seen)) {
            if (api.Shutdown(socket, SD_SEND) != 0)
                return api.WSAGetLastError();
            watch.NoteShutDown();
            pace.Restart();
            // The end of stream counts from the next look on; the printer's answer to it is an
            // event, or a count looked at soon.
            span = TClock::duration::zero();
            continue;
        }
        if (watch.ShutDown()) {
            if (const std::optional<int> verdict = watch.Verdict(seen))
                return *verdict;
        }
        if (const std::optional<int> stalled = watch.Stalled(seen))
            return *stalled;
        if (TClock::now() >= hookDue) {
            if (RunWaitHook() == TWaitVerdict::Abandon)
                return WSAEINTR;
            hookDue = TClock::now() + WaitSlice;
        }
        span = pace.Next(watch, seen);
    }
}
