#pragma once

#include "../ErrorCodes.h"
#include "../OffThread.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

// The Windows spooler's calls block inside the system and take no time limit (an unreachable
// \\server\queue, a printer that stops taking data). Each is run on a thread of its own while
// the caller waits for it within limit, running its wait hook: its answer, or nullopt with the
// code the other spooler backends fail with, ERROR_TIMEOUT when the limit passed,
// ERROR_OPERATION_ABORTED when the hook gave the wait up (ERROR_NOT_ENOUGH_MEMORY when no
// thread could be started). A call given up is left to its thread, which destroys its answer
// when it returns: what the answer holds (an open printer) must close itself then.
template <typename TCall>
auto RunSpoolerCall(TCall call, std::chrono::milliseconds limit, uint32_t& failure)
    -> std::optional<std::invoke_result_t<TCall&>> {
    auto outcome = RunOffThread(std::move(call), TWaitBound::After(limit));
    switch (outcome.End) {
    case TOffThreadEnd::Done:
        failure = 0;
        return std::move(outcome.Result);
    case TOffThreadEnd::TimedOut:
        failure = ERROR_TIMEOUT;
        break;
    case TOffThreadEnd::Abandoned:
        failure = ERROR_OPERATION_ABORTED;
        break;
    case TOffThreadEnd::NotStarted:
        failure = ERROR_NOT_ENOUGH_MEMORY;
        break;
    }
    return std::nullopt;
}
