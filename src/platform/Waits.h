#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

// Every wait on an outside part (a printer, a device, the scheduler, the store, a file) is cut
// into slices of at most WaitSlice. Between slices the wait hook runs: the window lets its
// message loop handle what is waiting there, and says whether the wait is to be given up
// (the user asked to cancel). Without a hook a wait simply goes on until its own bound.
constexpr std::chrono::milliseconds WaitSlice{10};

enum class TWaitVerdict { Continue, Abandon };
using TWaitHook = std::function<TWaitVerdict()>;

// Installs the calling thread's hook and returns the one it replaces; an empty hook removes it.
// Each thread has its own: a thread that installed none waits until its waits' own bounds.
TWaitHook SetWaitHook(TWaitHook hook);

// Runs the calling thread's hook once; Continue when none is installed. A wait started from inside
// the hook (a handler the message loop runs) runs the hook again, nested.
TWaitVerdict RunWaitHook();

// Puts the previous hook back when it goes out of scope.
class TScopedWaitHook {
public:
    explicit TScopedWaitHook(TWaitHook hook) : FPrevious(SetWaitHook(std::move(hook))) {}
    TScopedWaitHook(const TScopedWaitHook&) = delete;
    TScopedWaitHook& operator=(const TScopedWaitHook&) = delete;
    ~TScopedWaitHook() { SetWaitHook(std::move(FPrevious)); }

private:
    TWaitHook FPrevious;
};

// One bound shared by every wait in its scope: once the limit has passed since it was made,
// each wait is given up at its next slice. The hook it replaces still runs while the limit
// lasts, and is back when the scope ends.
class TScopedWaitDeadline {
public:
    explicit TScopedWaitDeadline(std::chrono::milliseconds limit);
    TScopedWaitDeadline(const TScopedWaitDeadline&) = delete;
    TScopedWaitDeadline& operator=(const TScopedWaitDeadline&) = delete;
    ~TScopedWaitDeadline() { SetWaitHook(std::move(FOuter)); }

private:
    TWaitHook FOuter;
};

// A bound on one wait: a deadline, or none.
class TWaitBound {
public:
    using TClock = std::chrono::steady_clock;
    static TWaitBound Unbounded() { return TWaitBound(); }
    static TWaitBound After(std::chrono::milliseconds limit) {
        TWaitBound bound;
        bound.FDeadline = TClock::now() + limit;
        bound.FBounded = true;
        return bound;
    }
    bool Expired() const { return FBounded && TClock::now() >= FDeadline; }
    // The same bound moved later by span: time a person took (typing a password) is no wait on
    // the other side.
    TWaitBound Postponed(TClock::duration span) const {
        TWaitBound later = *this;
        later.FDeadline += span;
        return later;
    }
    // The next slice: WaitSlice, or less when the deadline comes sooner; never negative.
    // Inline, and no state of its own: the spooler module uses it without the program's hook.
    std::chrono::milliseconds NextSlice() const {
        if (!FBounded)
            return WaitSlice;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - TClock::now());
        return std::clamp(left, std::chrono::milliseconds(0), WaitSlice);
    }

private:
    TClock::time_point FDeadline{};
    bool FBounded = false;
};
