#pragma once

#include "CapturePjl.h"
#include "CaptureStatus.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How a misbehaving printer ends a connection by itself, after a number of bytes (0: before it
// reads any): a reset (RST); a close (FIN; bytes that arrive after it are answered with a
// reset by the system, and so are bytes that had arrived but were not read yet); or an end of
// its sending side first (FIN) and then the close, as printers whose firmware shuts a
// connection down before releasing it do.
enum class TCaptureEnd { None, Reset, Close, EndThenClose };

struct TCaptureFault {
    TCaptureEnd End = TCaptureEnd::None;
    size_t After = 0;
};

// A stand-in for a printer's raw TCP port on loopback: it accepts one connection at a time and
// keeps what each connection delivered as one job (in memory, and as a file when a folder is
// given), also when the connection was reset. For tests and demos; it listens on 127.0.0.1
// (or ::1) only and stops by itself after its lifetime.
struct TCaptureOptions {
    uint16_t Port = 0;             // 0: pick a free port
    std::string Folder;            // where to write job files; empty: memory only
    bool Ipv6 = false;             // listen on ::1 instead of 127.0.0.1
    int AcceptQueue = 16;          // listen backlog; 0 lets one connection wait unaccepted
    bool Accepting = true;         // false: connections wait in the queue until SetAccepting(true)
    bool Paused = false;           // true: accepts but reads nothing until SetPaused(false)
    TCaptureFault EveryConnection; // ends every connection this way
    int ResetFirstAfter = -1;      // reset the first connection after this many bytes
    bool EndAtOnce = false;        // ends its sending side (FIN) as soon as it accepts, and
                                   // reads on: a half-close, which TCP allows
    int SlowReadMs = 0;            // pause between reads of at most SlowReadBytes
    int SlowReadBytes = 512;
    std::chrono::seconds Lifetime{120}; // stops by itself after this long
    bool KeepBytes = true;              // false: count the bytes of a job, keep none
    TCapturePjlOptions Pjl;             // how it answers PJL; by default it does not
    TCaptureStatusOptions Status;       // how it answers ~HS and DLE EOT; by default not
};

class TCapturePrinter {
public:
    explicit TCapturePrinter(TCaptureOptions options = {});
    TCapturePrinter(const TCapturePrinter&) = delete;
    TCapturePrinter& operator=(const TCapturePrinter&) = delete;
    ~TCapturePrinter();

    uint16_t Port() const { return FPort; }
    // "127.0.0.1:port", or "[::1]:port" for an IPv6 printer.
    std::string Address() const;
    // Waits, bounded, until at least count connections have ended.
    bool WaitForJobs(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits, bounded, until the printer has ended this many connections by itself (reset or
    // closed), counting from the start.
    bool WaitForFaultEnds(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits, bounded, until at least count connections were accepted.
    bool WaitForConnections(size_t count,
                            std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The next connection only ends this way.
    void FaultNextConnection(TCaptureFault fault);
    void ResetNextConnectionAfter(size_t bytes) {
        FaultNextConnection({TCaptureEnd::Reset, bytes});
    }
    std::vector<std::string> Jobs();
    // One job by its number from 0, without copying the others; empty when there is none.
    std::string Job(size_t index);
    size_t JobCount();
    // When a job's connection ended, that is when its last byte had arrived.
    std::chrono::steady_clock::time_point FinishedAt(size_t index);
    // How many bytes a job brought, kept or not.
    size_t JobSize(size_t index);
    // Whether the sender ended the job's connection with a reset rather than an orderly end of
    // its stream: a job cut short must never look whole to the printer.
    bool EndedByReset(size_t index);
    size_t ConnectionCount();
    // A paused printer stops reading; its buffers fill and the sender blocks.
    void SetPaused(bool paused);
    void SetAccepting(bool accepting);
    void Stop();

private:
    void Serve();
    TCaptureFault TakeFault();
    void Receive(int fd, TCaptureFault fault);
    void Finish(std::string job, size_t size, bool endedByFault, bool senderReset = false);

    TCaptureOptions FOptions;
    int FListen = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FAccepting{true};
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::string> FJobs;
    std::vector<std::chrono::steady_clock::time_point> FFinished;
    std::vector<size_t> FSizes;
    std::vector<bool> FSenderResets;
    size_t FConnections = 0;
    TCaptureFault FNextFault;
    size_t FFaultEnds = 0;
    std::thread FThread;
};
