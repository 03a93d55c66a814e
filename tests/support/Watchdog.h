#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs an action on a thread of its own once a bound has passed, unless it is destroyed first:
// the part a test holds still (a paused printer, a stopped scheduler) is let go, so a fault the
// test looks for makes it fail instead of hang. Fired() tells whether the action ran.
class TWatchdog {
public:
    TWatchdog(std::chrono::milliseconds bound, std::function<void()> action)
        : FThread([this, bound, action = std::move(action)] {
              std::unique_lock lock(FMutex);
              if (!FDone.wait_for(lock, bound, [this] { return FStop; })) {
                  FFired = true;
                  action();
              }
          }) {}
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;
    ~TWatchdog() {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FDone.notify_all();
        FThread.join();
    }
    bool Fired() {
        std::lock_guard lock(FMutex);
        return FFired;
    }

private:
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FStop = false;
    bool FFired = false;
    std::thread FThread; // last: it starts once the members it uses exist
};
