#include "Waits.h"

namespace {

// One hook per thread: a wait runs the hook of the thread that waits. The window's hook pumps
// the window's message loop, which only the window's thread may do, and each worker that serves
// a printer of a fleet answers its own wait with the fleet's cancel.
thread_local TWaitHook CurrentWaitHook;

} // namespace

TWaitHook SetWaitHook(TWaitHook hook) {
    TWaitHook previous = std::move(CurrentWaitHook);
    CurrentWaitHook = std::move(hook);
    return previous;
}

TWaitVerdict RunWaitHook() {
    if (!CurrentWaitHook)
        return TWaitVerdict::Continue;
    // A copy: the hook may replace itself while it runs.
    const TWaitHook hook = CurrentWaitHook;
    return hook();
}

TScopedWaitDeadline::TScopedWaitDeadline(std::chrono::milliseconds limit) {
    const TWaitBound bound = TWaitBound::After(limit);
    FOuter = SetWaitHook([this, bound] {
        if (bound.Expired())
            return TWaitVerdict::Abandon;
        // A copy: the outer hook may run a handler that installs hooks of its own.
        const TWaitHook outer = FOuter;
        return outer ? outer() : TWaitVerdict::Continue;
    });
}
