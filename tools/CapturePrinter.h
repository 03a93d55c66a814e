#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A stand-in for a printer's raw TCP port on loopback: it accepts one connection at a time and
// keeps what each connection delivered as one job (in memory, and as a file when a folder is
// given). For tests and demos; it listens on 127.0.0.1 only.
struct TCaptureOptions {
    uint16_t Port = 0;        // 0: pick a free port
    std::string Folder;       // where to write job files; empty: memory only
    int ResetFirstAfter = -1; // reset the first connection after this many bytes
    int SlowReadMs = 0;       // pause between reads of at most SlowReadBytes
    int SlowReadBytes = 512;
    std::chrono::seconds Lifetime{120}; // stops by itself after this long
    bool KeepBytes = true;              // false: count the bytes of a job, keep none
};

class TCapturePrinter {
public:
    explicit TCapturePrinter(TCaptureOptions options = {});
    TCapturePrinter(const TCapturePrinter&) = delete;
    TCapturePrinter& operator=(const TCapturePrinter&) = delete;
    ~TCapturePrinter();

    uint16_t Port() const { return FPort; }
    // Waits, bounded, until at least count connections have ended.
    bool WaitForJobs(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits, bounded, until a connection was reset (one more than before, counting from 0).
    bool WaitForReset(std::chrono::milliseconds limit = std::chrono::seconds(20),
                      size_t resets = 1);
    // The next connection is reset after it brought this many bytes.
    void ResetNextConnectionAfter(int bytes) { FResetNext = bytes; }
    std::vector<std::string> Jobs();
    // One job by its number from 0, without copying the others; empty when there is none.
    std::string Job(size_t index);
    size_t JobCount();
    // When a job's connection ended, that is when its last byte had arrived.
    std::chrono::steady_clock::time_point FinishedAt(size_t index);
    // How many bytes a job brought, kept or not.
    size_t JobSize(size_t index);
    size_t ConnectionCount();
    // A paused printer stops reading; its buffers fill and the sender blocks.
    void SetPaused(bool paused);
    void Stop();

private:
    void Serve();
    void Receive(int fd, int resetAfter);
    void Finish(std::string job, size_t size);

    TCaptureOptions FOptions;
    int FListen = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FPaused{false};
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::string> FJobs;
    std::vector<std::chrono::steady_clock::time_point> FFinished;
    std::vector<size_t> FSizes;
    size_t FConnections = 0;
    std::atomic<int> FResetNext{-1};
    size_t FResets = 0;
    std::thread FThread;
};
