#include "platform/ErrorCodes.h"
#include "platform/Waits.h"
#include "platform/win32/Win32SpoolerCall.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

// The spooler's calls under Wine never block (its spooler hands every document to cupsd at
// once, and refuses a \\server\queue it cannot reach at once), so the bounded call is played
// here with a scripted call that blocks until the test lets it go.
namespace {

using namespace std::chrono_literals;

// Where a scripted call stands: released lets it return, closed counts the answers its thread
// destroyed while still holding what they stand for (a printer the call opened).
struct TScript {
    std::promise<void> Started;
    std::shared_future<void> Released;
    std::mutex Mutex;
    std::condition_variable Changed;
    int Closed = 0;

    void CountClosed() {
        const std::lock_guard lock(Mutex);
        ++Closed;
        Changed.notify_all();
    }
    bool WaitClosed(int count) {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, 30s, [&] { return Closed >= count; });
    }
};

// An answer that owns something to close, as an open printer does.
class TOwned {
public:
    explicit TOwned(std::shared_ptr<TScript> script) : FScript(std::move(script)) {}
    TOwned(TOwned&& other) noexcept : FScript(std::move(other.FScript)) {}
    TOwned& operator=(TOwned&&) = delete;
    TOwned(const TOwned&) = delete;
    TOwned& operator=(const TOwned&) = delete;
    ~TOwned() {
        if (FScript)
            FScript->CountClosed();
    }

private:
    std::shared_ptr<TScript> FScript;
};

} // namespace

// A call the hook gives up (Cancel) or that outlasts its bound ends the caller's wait with the
// code the other spooler backends use, while the call still blocks; what it answers later is
// closed by its thread. One that returns in time answers as it is.
TEST(Win32SpoolerCall, AGivenUpOrTimedOutCallEndsTheWaitAndItsLateAnswerIsClosed) {
    const struct {
        const char* Name;
        bool GiveUp;
        std::chrono::milliseconds Limit;
        bool Blocks;
        uint32_t Failure;
    } cases[] = {
        {"given up by the hook", true, 120000ms, true, ERROR_OPERATION_ABORTED},
        {"past its bound", false, 100ms, true, ERROR_TIMEOUT},
        {"answered in time", false, 120000ms, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto script = std::make_shared<TScript>();
        std::promise<void> release;
        script->Released = release.get_future().share();
        if (!c.Blocks)
            release.set_value();
        std::future<void> started = script->Started.get_future();
        std::atomic<bool> inFlight{false};
        TScopedWaitHook hook(
            [&] { return c.GiveUp && inFlight ? TWaitVerdict::Abandon : TWaitVerdict::Continue; });
        // The call owns its share of the script: the test's may be gone when it returns.
        const auto call = [script] {
            script->Started.set_value();
            script->Released.wait();
            return TOwned(script);
        };
        uint32_t failure = 12345;
        // The hook gives up only once the call is running, so the wait it ends is the call's.
        std::thread watcher([&] {
            started.wait();
            inFlight = true;
        });
        auto answer = RunSpoolerCall(call, c.Limit, failure);
        watcher.join();
        EXPECT_EQ(failure, c.Failure);
        EXPECT_EQ(answer.has_value(), c.Failure == 0);
        if (c.Blocks) {
            // Still blocked: nothing was closed, until the call returns on its own thread.
            {
                const std::lock_guard lock(script->Mutex);
                EXPECT_EQ(script->Closed, 0);
            }
            release.set_value();
            EXPECT_TRUE(script->WaitClosed(1));
        } else {
            answer.reset();
            EXPECT_TRUE(script->WaitClosed(1));
        }
    }
}
