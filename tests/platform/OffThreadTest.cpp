#include "platform/OffThread.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// What a call and the test share, also once the caller has left the call to its thread: a gate
// the test opens to let the call return, and the count of the call's answers destroyed.
struct TOffThreadProbe {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool GateOpen = false;
    int AnswersDestroyed = 0;

    void OpenGate() {
        const std::lock_guard lock(Mutex);
        GateOpen = true;
        Changed.notify_all();
    }
    // A call that blocks: it returns once the gate is open, at the latest after 10 s.
    void WaitForGate() {
        std::unique_lock lock(Mutex);
        Changed.wait_for(lock, 10s, [this] { return GateOpen; });
    }
    bool WaitForAnswersDestroyed(int count) {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, 10s, [&] { return AnswersDestroyed == count; });
    }
};

// A call's answer; it counts its destruction (a moved-from one counts nothing).
class TProbeAnswer {
public:
    TProbeAnswer(std::shared_ptr<TOffThreadProbe> probe, int value)
        : FProbe(std::move(probe)), FValue(value) {}
    TProbeAnswer(TProbeAnswer&& other) noexcept
        : FProbe(std::move(other.FProbe)), FValue(other.FValue) {}
    TProbeAnswer(const TProbeAnswer&) = delete;
    TProbeAnswer& operator=(const TProbeAnswer&) = delete;
    TProbeAnswer& operator=(TProbeAnswer&&) = delete;
    ~TProbeAnswer() {
        if (!FProbe)
            return;
        try {
            const std::lock_guard lock(FProbe->Mutex);
            ++FProbe->AnswersDestroyed;
            FProbe->Changed.notify_all();
        } catch (...) {
            // The count stays short, and the test that waits for it fails.
        }
    }
    int Value() const { return FValue; }

private:
    std::shared_ptr<TOffThreadProbe> FProbe;
    int FValue;
};

// A call that answers 7, at once or once the probe's gate opens.
auto ProbeCall(const std::shared_ptr<TOffThreadProbe>& probe, bool blocks) {
    return [probe, blocks] {
        if (blocks)
            probe->WaitForGate();
        return TProbeAnswer(probe, 7);
    };
}

// Each ending of the wait; whatever the ending, the answer is destroyed once, by the caller or,
// when the wait was given up, by the call's thread after the call returned.
TEST(OffThread, EachEndingLeavesTheAnswerToBeDestroyedOnce) {
    const struct {
        const char* What;
        bool Blocks;
        std::chrono::milliseconds Bound;
        int AbandonAt; // the hook's call that gives the wait up; 0: none
        TOffThreadEnd End;
    } cases[] = {
        {"finishes in time", false, 10s, 0, TOffThreadEnd::Done},
        {"times out", true, 50ms, 0, TOffThreadEnd::TimedOut},
        {"hook abandons", true, 10s, 3, TOffThreadEnd::Abandoned},
    };
    for (const auto& c : cases) {
        const auto probe = std::make_shared<TOffThreadProbe>();
        int calls = 0;
        const TWaitHook hook = [&] {
            ++calls;
            return calls == c.AbandonAt ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
        };
        auto outcome = RunOffThread(ProbeCall(probe, c.Blocks),
                                    TOffThreadWait{TWaitBound::After(c.Bound), hook, WaitSlice});
        EXPECT_EQ(outcome.End, c.End) << c.What;
        EXPECT_EQ(outcome.Result.has_value(), c.End == TOffThreadEnd::Done) << c.What;
        if (outcome.Result) {
            EXPECT_EQ(outcome.Result->Value(), 7) << c.What;
        }
        if (c.AbandonAt != 0) {
            EXPECT_EQ(calls, c.AbandonAt) << c.What;
        }
        if (c.End == TOffThreadEnd::TimedOut) {
            EXPECT_GE(calls, 1) << c.What << ": the hook runs between slices";
        }
        outcome.Result.reset();
        probe->OpenGate();
        EXPECT_TRUE(probe->WaitForAnswersDestroyed(1)) << c.What;
    }
}

// What the hook raises reaches the caller; the call goes on on its thread and ends safely.
TEST(OffThread, WhatTheHookRaisesReachesTheCallerAndTheCallEndsLater) {
    const auto probe = std::make_shared<TOffThreadProbe>();
    const TWaitHook hook = []() -> TWaitVerdict { throw std::runtime_error("the hook failed"); };
    EXPECT_THROW(RunOffThread(ProbeCall(probe, true),
                              TOffThreadWait{TWaitBound::After(10s), hook, WaitSlice}),
                 std::runtime_error);
    probe->OpenGate();
    EXPECT_TRUE(probe->WaitForAnswersDestroyed(1));
}

TEST(OffThread, WhatTheCallRaisesReachesTheCaller) {
    EXPECT_THROW(RunOffThread([]() -> int { throw std::logic_error("the call failed"); },
                              TWaitBound::After(10s)),
                 std::logic_error);
}

// The wait runs the hook it was given (the spooler module's, handed by the program); the
// short form runs the calling thread's.
TEST(OffThread, TheWaitRunsTheHookItWasGiven) {
    const TScopedWaitHook threadsHook([] { return TWaitVerdict::Abandon; });
    const struct {
        const char* What;
        bool GivenHook;
        TOffThreadEnd End;
    } cases[] = {
        {"a hook given", true, TOffThreadEnd::Done},
        {"the thread's hook", false, TOffThreadEnd::Abandoned},
    };
    for (const auto& c : cases) {
        const auto probe = std::make_shared<TOffThreadProbe>();
        // The given hook lets the call return, and the wait goes on until it has.
        const TWaitHook given = [&probe] {
            probe->OpenGate();
            return TWaitVerdict::Continue;
        };
        const TWaitBound bound = TWaitBound::After(10s);
        const auto outcome =
            c.GivenHook ? RunOffThread(ProbeCall(probe, true), TOffThreadWait{bound, given})
                        : RunOffThread(ProbeCall(probe, true), bound);
        EXPECT_EQ(outcome.End, c.End) << c.What;
        probe->OpenGate();
    }
}

} // namespace
