#pragma once

#include "Waits.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

// A blocking call that runs no wait hook (a resolver, libcups' connect, a dialog on another
// thread) is run on a thread of its own, while the caller waits for it in hooked slices within
// its bound. A wait given up leaves the call to its thread: the thread holds what the call
// needs and what it answers, and destroys the answer when the call returns. The caller's stack
// is never touched after the wait ended, so the call must own everything it uses (capture by
// value).
//
// Header only: the spooler module links no part of this layer, and runs the hook the program
// handed it.

// How the caller waits: within Bound, in slices of at most Slice (1 ms or more), running Hook
// between them. No hook: the wait goes on until its bound. The spooler module hands its own
// RunWaitHook, the one the program gave it.
struct TOffThreadWait {
    TWaitBound Bound;
    TWaitHook Hook;
    std::chrono::milliseconds Slice = WaitSlice;
};

enum class TOffThreadEnd {
    Done,      // the call returned (or raised) within the bound: Result holds its answer
    TimedOut,  // the bound passed first
    Abandoned, // the hook gave the wait up
    NotStarted // no thread could be started (std::system_error): the call never ran
};

template <typename T> struct TOffThreadOutcome {
    TOffThreadEnd End = TOffThreadEnd::NotStarted;
    std::optional<T> Result;
};

namespace OffThreadDetail {

// The call's answer, shared by its thread and the caller: whichever lets go last destroys it.
template <typename T> struct TShared {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Finished = false;
    std::optional<T> Result;
    std::exception_ptr Failure;
};

} // namespace OffThreadDetail

// Runs call() on a thread of its own and waits for it as wait says. Done: its answer, or its
// exception raised here. TimedOut, Abandoned: its answer is left to its thread. An answer that
// came while the hook ran is taken: the wait is over, nothing is given up. What the hook raises
// goes on to the caller, the call left to its thread as when the wait was given up.
template <typename TCall>
auto RunOffThread(TCall call, const TOffThreadWait& wait)
    -> TOffThreadOutcome<std::invoke_result_t<TCall&>> {
    using T = std::invoke_result_t<TCall&>;
    static_assert(std::is_object_v<T> && std::is_move_constructible_v<T>,
                  "the call answers a value that can be moved");
    using TState = OffThreadDetail::TShared<T>;
    TOffThreadOutcome<T> outcome;
    const auto state = std::make_shared<TState>();
    try {
        std::thread([state, call = std::move(call)]() mutable {
            std::optional<T> result;
            std::exception_ptr failure;
            try {
                result.emplace(std::invoke(call));
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(state->Mutex);
            if (result)
                state->Result.emplace(std::move(*result));
            state->Failure = std::move(failure);
            state->Finished = true;
            state->Changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return outcome;
    }
    const auto finished = [&state] { return state->Finished; };
    std::unique_lock lock(state->Mutex);
    for (;;) {
        const std::chrono::milliseconds slice =
            std::min(wait.Bound.NextSlice(), std::max(wait.Slice, std::chrono::milliseconds(1)));
        if (state->Changed.wait_for(lock, slice, finished))
            break;
        if (wait.Bound.Expired()) {
            outcome.End = TOffThreadEnd::TimedOut;
            return outcome;
        }
        if (!wait.Hook)
            continue;
        // Not under the lock: the hook may run for long (a message loop), and may raise. The
        // thread keeps its own share of the state, so it finishes safely either way.
        lock.unlock();
        const TWaitVerdict verdict = wait.Hook();
        lock.lock();
        if (verdict == TWaitVerdict::Abandon && !state->Finished) {
            outcome.End = TOffThreadEnd::Abandoned;
            return outcome;
        }
    }
    if (state->Failure)
        std::rethrow_exception(state->Failure);
    outcome.End = TOffThreadEnd::Done;
    outcome.Result.emplace(std::move(*state->Result));
    return outcome;
}

// The same, running the calling thread's hook (RunWaitHook) in slices of WaitSlice.
template <typename TCall>
auto RunOffThread(TCall call, TWaitBound bound) -> TOffThreadOutcome<std::invoke_result_t<TCall&>> {
    return RunOffThread(std::move(call), TOffThreadWait{bound, RunWaitHook, WaitSlice});
}
