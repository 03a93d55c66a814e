#include "Waits.h"

#include <algorithm>

namespace {

TWaitHook CurrentWaitHook;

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

std::chrono::milliseconds TWaitBound::NextSlice() const {
    if (!FBounded)
        return WaitSlice;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - TClock::now());
    return std::clamp(left, std::chrono::milliseconds(0), WaitSlice);
}
