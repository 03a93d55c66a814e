#pragma once

#include "../Waits.h"

#include <chrono>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/types.h>

// The system calls made on a non-blocking descriptor while waiting for it. Tests replace them
// to be a driver that no FIFO or pty can be: one whose poll always says ready while its writes
// answer EAGAIN, as the Linux parallel driver does.
struct TDescriptorCalls {
    std::function<int(pollfd*, nfds_t, int)> Poll;
    std::function<ssize_t(int, void*, size_t)> Read;
    std::function<ssize_t(int, const void*, size_t)> Write;
    // A byte count the driver keeps for the descriptor (FIONREAD, TIOCOUTQ).
    std::function<int(int, unsigned long, int*)> Count;
};

// poll, read, write and ioctl of the system.
TDescriptorCalls SystemDescriptorCalls();

enum class TWaitOutcome { Ready, Expired, Abandoned, Failed };

// Waits for a non-blocking descriptor after a transfer answered EAGAIN: in slices of at most
// WaitSlice, running the wait hook whenever a slice has passed since it last ran, until the
// descriptor is ready, the deadline passes or the hook gives the wait up. A descriptor that
// polls ready yet keeps answering EAGAIN is waited for with short sleeps that grow to one
// slice, so such a driver never spins the processor and still meets its deadline.
class TDescriptorWait {
public:
    using TClock = std::chrono::steady_clock;

    TDescriptorWait(const TDescriptorCalls& calls, int fd, short events);

    // No deadline waits until the descriptor is ready or the hook gives up.
    void SetDeadline(std::optional<TClock::time_point> deadline) { FDeadline = deadline; }
    TWaitOutcome Wait();
    // A transfer moved bytes: the next wait polls afresh.
    void Moved();
    // The errno of a Failed wait.
    int Error() const noexcept { return FError; }

private:
    std::chrono::milliseconds NextSlice(TClock::time_point now) const;

    const TDescriptorCalls& FCalls;
    int FFd;
    short FEvents;
    std::optional<TClock::time_point> FDeadline;
    TClock::time_point FLastHook;
    bool FPolledReady = false;
    std::chrono::milliseconds FBackoff;
    int FError = 0;
};
