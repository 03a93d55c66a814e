/*
 * Waits for a descriptor by alternating poll with the wait hook, and falls back to growing sleeps
 * when poll's answer proves useless. Wait returns Ready as a hint to retry the transfer, and the
 * caller reports bytes that went through with Moved. Without that report the next Wait takes the
 * earlier readiness as false and sleeps instead of polling.
 */
#include "DescriptorWait.h"

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds FirstBackoff{1};

} // namespace

TDescriptorCalls SystemDescriptorCalls() {
    return {[](pollfd* fds, nfds_t count, int timeout) { return ::poll(fds, count, timeout); },
            [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); },
            [](int fd, const void* buffer, size_t size) { return ::write(fd, buffer, size); },
            [](int fd, unsigned long request, int* count) { return ::ioctl(fd, request, count); }};
}

TDescriptorWait::TDescriptorWait(const TDescriptorCalls& calls, int fd, short events)
    : FCalls(calls), FFd(fd), FEvents(events), FLastHook(TClock::now()), FBackoff(FirstBackoff) {}

void TDescriptorWait::Moved() {
    FPolledReady = false;
    FBackoff = FirstBackoff;
}

std::chrono::milliseconds TDescriptorWait::NextSlice(TClock::time_point now) const {
    if (!FDeadline)
        return WaitSlice;
    // Rounded up, so a deadline less than a millisecond away is still waited for, not spun on.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*FDeadline - now);
    // Wait has already returned Expired for a passed deadline, so 0.3 ms left gives poll 1 ms, not
    // 0.
    return std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(WaitSlice));
}

TWaitOutcome TDescriptorWait::Wait() {
    for (;;) {
        const auto now = TClock::now();
        // Measured from the hook's last run, even across calls, so a series of short waits that
        // end Ready still lets it run.
        if (now - FLastHook >= WaitSlice) {
            FLastHook = now;
            if (RunWaitHook() == TWaitVerdict::Abandon)
                return TWaitOutcome::Abandoned;
        }
        if (FDeadline && now >= *FDeadline)
            return TWaitOutcome::Expired;
        const auto slice = NextSlice(now);
        if (FPolledReady) {
            // It said ready and the transfer still could not go: poll cannot tell for this
            // device, so sleep a little longer each time instead.
            std::this_thread::sleep_for(std::min(FBackoff, slice));
            // Successive sleeps last 1, 2, 4, 8 ms and so on, up to WaitSlice or the time left.
            FBackoff = std::min(FBackoff * 2, std::chrono::milliseconds(WaitSlice));
            return TWaitOutcome::Ready;
        }
        pollfd p{FFd, FEvents, 0};
        const int ready = FCalls.Poll(&p, 1, static_cast<int>(slice.count()));
        // A signal does not lengthen the wait: the loop checks the same absolute deadline again.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            FError = errno;
            return TWaitOutcome::Failed;
        }
        if (ready > 0) {
            FPolledReady = true;
            return TWaitOutcome::Ready;
        }
    }
}
