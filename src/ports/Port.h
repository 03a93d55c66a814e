#pragma once

#include "platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Every failure of a port and of the port factory.
class EPortError : public Exception {
public:
    using Exception::Exception;
};

// A byte stream to a printer. Ports open lazily: the first Read or Write opens the device or
// connects. Close is the explicit release whose failure must reach the caller: it confirms that
// the printer took every byte written. Abort releases at once, without waiting for delivery and
// without raising, after a job that failed or was cancelled. Destruction releases too,
// silently, for a port that was neither closed nor aborted.
//
// A Write whose wait the user gives up (the wait hook said so) returns with done counting the
// bytes taken so far, possibly 0, and raises nothing: the caller decides whether to go on.
//
// A port may gather what Write took and hand it on later in larger pieces. It hands it on
// before it waits for anything (Read, Close) and when Flush asks; a caller that is about to wait
// itself (for more input) calls Flush first, so that no byte sits in the port meanwhile.
class IPort {
public:
    virtual ~IPort() = default;
    virtual void Read(void* buffer, int32_t count, int32_t& done) = 0;
    virtual void Write(const void* buffer, int32_t count, int32_t& done) = 0;
    // Hands on every byte gathered so far; raises as Write does. False when the user gave the
    // wait up first: what was not handed on stays gathered for the next call.
    virtual bool Flush() { return true; }
    // Bytes Write took that the port still holds: they have not gone on towards the printer.
    virtual size_t Gathered() const noexcept { return 0; }
    // Bytes Write took that the printer has not acknowledged yet: those gathered and those on
    // their way. Only those gathered when the port cannot count the rest (a device, a system
    // that cannot tell): the bytes handed on then count as the printer's.
    virtual size_t Unacknowledged() const noexcept { return Gathered(); }
    virtual void Close() = 0;
    virtual void Abort() noexcept = 0;
    // What the printer reported while the last Write waited, when the user gave that wait up
    // ("LPT1: The printer is out of paper"); empty when it reported nothing.
    virtual std::string PrinterState() const { return {}; }
};

// The lock that makes each Read and Write of one port exclusive; its owner may enter again.
class TPort : public IPort {
public:
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

protected:
    // Holds the lock for one operation, released on every exit.
    class TLockGuard {
    public:
        explicit TLockGuard(TPort& port) : FPort(port) { FPort.Lock(); }
        TLockGuard(const TLockGuard&) = delete;
        TLockGuard& operator=(const TLockGuard&) = delete;
        ~TLockGuard() { FPort.Unlock(); }

    private:
        TPort& FPort;
    };

private:
    std::recursive_mutex FLock;
};

// Closes the port, then frees it; the port is freed also when closing raises, and that error
// goes on to the caller.
void FreePort(std::unique_ptr<IPort>& port);
// Aborts the port, then frees it.
void AbortPort(std::unique_ptr<IPort>& port) noexcept;
