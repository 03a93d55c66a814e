#include "PosixDevices.h"

#include "../ErrorCodes.h"
#include "../Text.h"
#include "ErrnoMapping.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

thread_local uint32_t LastDeviceError = 0;

using TClock = std::chrono::steady_clock;

// What a device is, as far as waiting for it goes.
enum class TDeviceKind {
    File,     // a regular file: takes every byte at once, queues nothing
    Fifo,     // its unread bytes are counted on the writing end (FIONREAD)
    Terminal, // its output queue is counted (TIOCOUTQ)
    Printer,  // any other character device: a parallel or USB printer port
};

// What the backend knows of an open handle. Time-outs are emulated on character devices and
// FIFOs, whose descriptors are non-blocking; a regular file has none and is used plainly.
struct TDeviceState {
    TDeviceKind Kind = TDeviceKind::File;
    bool Emulated = false;
    // A FIFO is open for writing only.
    bool Readable = true;
    std::optional<TCommTimeouts> Timeouts;
    // A terminal's settings before it was made raw, put back at close.
    std::optional<termios> Terminal;
};

std::optional<unsigned> NumberedName(const std::string& upper, const std::string& prefix) {
    if (upper.size() <= prefix.size() || upper.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    unsigned n = 0;
    for (size_t i = prefix.size(); i < upper.size(); ++i) {
        if (upper[i] < '0' || upper[i] > '9' || n > 1000)
            return std::nullopt;
        n = n * 10 + static_cast<unsigned>(upper[i] - '0');
    }
    if (n == 0)
        return std::nullopt;
    return n;
}

std::string EnvironmentName(const std::string& name) {
    std::string env = "KESTROLYN_DEVICE_";
    for (char c : UpperCaseAscii(name)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        env += plain ? c : '_';
    }
    return env;
}

std::optional<TClock::time_point> Deadline(uint32_t multiplier, uint32_t constant, int32_t count) {
    const uint64_t total = uint64_t{multiplier} * static_cast<uint64_t>(count) + constant;
    if (total == 0)
        return std::nullopt;
    return TClock::now() + std::chrono::milliseconds(total);
}

std::optional<TClock::time_point> Earlier(std::optional<TClock::time_point> a,
                                          std::optional<TClock::time_point> b) {
    if (!a || !b)
        return a ? a : b;
    return std::min(*a, *b);
}

bool Fail(int code) {
    LastDeviceError = static_cast<uint32_t>(code);
    return false;
}

THandle FailHandle(int fd, int code) {
    if (fd >= 0)
        ::close(fd);
    LastDeviceError = static_cast<uint32_t>(code);
    return INVALID_HANDLE_VALUE;
}

// Bytes go to a terminal exactly as given: no LF -> CR LF, no other translation, no echo.
// Returns the settings to put back, or the errno of the failure.
int MakeRaw(int fd, std::optional<termios>& previous) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return errno;
    termios raw = settings;
    ::cfmakeraw(&raw);
    if (::tcsetattr(fd, TCSANOW, &raw) != 0)
        return errno;
    previous = settings;
    return 0;
}

class TPosixDeviceApi final : public IDeviceApi {
public:
    explicit TPosixDeviceApi(TDescriptorCalls calls) : FCalls(std::move(calls)) {}

    THandle CreateFile(const std::string& name) override {
        const std::string path = DevicePath(name);
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0)
            return FailHandle(-1, WinFileError(errno));
        // A FIFO is opened for writing only: read-write, the program would be its own reader
        // and bytes nobody reads would seem delivered. With no reader the open fails (ENXIO).
        const bool fifo = S_ISFIFO(named.st_mode);
        const int access = fifo ? O_WRONLY : O_RDWR;
        const int fd = ::open(path.c_str(), access | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return FailHandle(-1, WinFileError(errno));
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return FailHandle(fd, WinFileError(errno));
        // A directory, or a FIFO put in place of the name since it was looked at.
        if (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) != fifo)
            return FailHandle(fd, ERROR_ACCESS_DENIED);
        // No sharing: a second open of the same device is a sharing violation.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            return FailHandle(fd, err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : WinFileError(err));
        }
        TDeviceState state;
        state.Kind = fifo                  ? TDeviceKind::Fifo
                     : ::isatty(fd)        ? TDeviceKind::Terminal
                     : S_ISCHR(st.st_mode) ? TDeviceKind::Printer
                                           : TDeviceKind::File;
        state.Emulated = S_ISCHR(st.st_mode) || fifo;
        state.Readable = !fifo;
        if (!state.Emulated)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // Truncated only once the lock is had: a refused second open leaves the first's data.
        if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
            return FailHandle(fd, WinFileError(errno));
        if (state.Kind == TDeviceKind::Terminal) {
            if (const int err = MakeRaw(fd, state.Terminal); err != 0)
                return FailHandle(fd, WinFileError(err));
        }
        std::lock_guard guard(FMutex);
        FStates[fd] = state;
        return fd;
    }

    bool ReadFile(THandle handle, void* buffer, int32_t count, int32_t& done) override {
        done = 0;
        const auto state = Find(handle);
        if (!state)
            return Fail(ERROR_INVALID_HANDLE);
        if (!state->Readable)
            return Fail(ERROR_ACCESS_DENIED);
        if (count <= 0)
            return true;
        const int fd = static_cast<int>(handle);
        auto* bytes = static_cast<char*>(buffer);
        if (!state->Emulated)
            return ReadPlain(fd, bytes, count, done);
        return ReadEmulated(fd, *state, bytes, count, done);
    }

    bool WriteFile(THandle handle, const void* buffer, int32_t count, int32_t& done) override {
        done = 0;
        const auto state = Find(handle);
        if (!state)
            return Fail(ERROR_INVALID_HANDLE);
        if (count < 0)
            return Fail(ERROR_INVALID_PARAMETER);
        const int fd = static_cast<int>(handle);
        const auto* bytes = static_cast<const char*>(buffer);
        TDescriptorWait wait(FCalls, fd, POLLOUT);
        if (state->Timeouts) {
            wait.SetDeadline(Deadline(state->Timeouts->WriteTotalTimeoutMultiplier,
                                      state->Timeouts->WriteTotalTimeoutConstant, count));
        }
        while (done < count) {
            const ssize_t put = FCalls.Write(fd, bytes + done, static_cast<size_t>(count - done));
            if (put > 0) {
                done += static_cast<int32_t>(put);
                wait.Moved();
                continue;
            }
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0 && errno != EAGAIN)
                return Fail(WriteError(*state, errno));
            switch (wait.Wait()) {
            case TWaitOutcome::Ready:
                break;
            case TWaitOutcome::Expired:
                return true; // the write time-out ends it with the bytes written so far
            case TWaitOutcome::Abandoned:
                return Fail(ERROR_OPERATION_ABORTED);
            case TWaitOutcome::Failed:
                return Fail(WinFileError(wait.Error()));
            }
        }
        return true;
    }

    bool FlushFileBuffers(THandle handle) override {
        const auto state = Find(handle);
        if (!state)
            return Fail(ERROR_INVALID_HANDLE);
        unsigned long request = 0;
        if (state->Kind == TDeviceKind::Fifo)
            request = FIONREAD; // on the writing end: what the reader has not read yet
        else if (state->Kind == TDeviceKind::Terminal)
            request = TIOCOUTQ; // a pseudo-terminal says 0: its bytes are at once the other side's
        else
            return true; // a file queues nothing; a printer port's write ends when it is taken
        const int fd = static_cast<int>(handle);
        int queued = 0;
        if (FCalls.Count(fd, request, &queued) != 0)
            return Fail(WinFileError(errno));
        const uint32_t constant = state->Timeouts ? state->Timeouts->WriteTotalTimeoutConstant : 0;
        const auto stall = std::chrono::milliseconds(constant != 0 ? constant : DeviceStallBound);
        auto deadline = TClock::now() + stall;
        // Neither queue can be waited on: it is looked at again after every slice.
        while (queued > 0) {
            const auto now = TClock::now();
            if (now >= deadline)
                return Fail(ERROR_TIMEOUT);
            std::this_thread::sleep_for(std::min<TClock::duration>(WaitSlice, deadline - now));
            if (RunWaitHook() == TWaitVerdict::Abandon)
                return Fail(ERROR_OPERATION_ABORTED);
            int left = 0;
            if (FCalls.Count(fd, request, &left) != 0)
                return Fail(WinFileError(errno));
            // The bound is on a stall: while the printer takes bytes, it goes on waiting.
            if (left < queued)
                deadline = TClock::now() + stall;
            queued = left;
        }
        return true;
    }

    bool CloseHandle(THandle handle) override {
        std::optional<TDeviceState> state;
        {
            std::lock_guard guard(FMutex);
            const auto it = FStates.find(static_cast<int>(handle));
            if (it == FStates.end())
                return Fail(ERROR_INVALID_HANDLE);
            state = it->second;
            FStates.erase(it);
        }
        const int fd = static_cast<int>(handle);
        // What is still queued is dropped: otherwise close waits for the line to drain it,
        // unbounded and without the wait hook. A job that went through drained it before.
        if (state->Kind == TDeviceKind::Terminal)
            ::tcflush(fd, TCOFLUSH);
        if (state->Terminal)
            ::tcsetattr(fd, TCSANOW, &*state->Terminal);
        return ::close(fd) == 0 ? true : Fail(WinFileError(errno));
    }

    bool GetCommTimeouts(THandle handle, TCommTimeouts& timeouts) override {
        const auto state = Find(handle);
        if (!state)
            return Fail(ERROR_INVALID_HANDLE);
        if (!state->Emulated)
            return Fail(ERROR_INVALID_FUNCTION);
        timeouts = state->Timeouts.value_or(TCommTimeouts{});
        return true;
    }

    bool SetCommTimeouts(THandle handle, const TCommTimeouts& timeouts) override {
        std::lock_guard guard(FMutex);
        const auto it = FStates.find(static_cast<int>(handle));
        if (it == FStates.end())
            return Fail(ERROR_INVALID_HANDLE);
        if (!it->second.Emulated)
            return Fail(ERROR_INVALID_FUNCTION);
        it->second.Timeouts = timeouts;
        return true;
    }

    bool ClearCommError(THandle handle) override {
        const auto state = Find(handle);
        return state && state->Emulated;
    }

    uint32_t GetLastError() override { return LastDeviceError; }
    void SetLastError(uint32_t code) override { LastDeviceError = code; }
    bool IsNtFamily() override { return true; }

private:
    // A printer port answers a write at once with ENOSPC when the printer is out of paper and
    // with EIO when it is off-line or reports an error (the Linux lp and usblp drivers): states
    // to be waited out, not failures of the device.
    static int WriteError(const TDeviceState& state, int err) {
        if (state.Kind == TDeviceKind::Printer && err == ENOSPC)
            return ERROR_OUT_OF_PAPER;
        if (state.Kind == TDeviceKind::Printer && err == EIO)
            return ERROR_NOT_READY;
        return WinFileError(err);
    }

    bool ReadPlain(int fd, char* bytes, int32_t count, int32_t& done) {
        ssize_t got;
        do {
            got = FCalls.Read(fd, bytes, static_cast<size_t>(count));
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return Fail(WinFileError(errno));
        done = static_cast<int32_t>(got);
        return true;
    }

    // Until count bytes came, the total time-out passed, or, once bytes came, the interval
    // time-out passed without more. Without time-outs a read returns what one transfer
    // brought, as a blocking read does.
    bool ReadEmulated(int fd, const TDeviceState& state, char* bytes, int32_t count,
                      int32_t& done) {
        const TCommTimeouts t = state.Timeouts.value_or(TCommTimeouts{});
        const auto total =
            Deadline(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, count);
        TDescriptorWait wait(FCalls, fd, POLLIN);
        wait.SetDeadline(total);
        while (done < count) {
            const ssize_t got = FCalls.Read(fd, bytes + done, static_cast<size_t>(count - done));
            if (got > 0) {
                done += static_cast<int32_t>(got);
                if (!state.Timeouts)
                    break;
                wait.Moved();
                if (t.ReadIntervalTimeout > 0) {
                    const auto interval = std::chrono::milliseconds(t.ReadIntervalTimeout);
                    wait.SetDeadline(Earlier(total, TClock::now() + interval));
                }
                continue;
            }
            if (got == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return Fail(WinFileError(errno));
            switch (wait.Wait()) {
            case TWaitOutcome::Ready:
                break;
            case TWaitOutcome::Expired:
                return true;
            case TWaitOutcome::Abandoned:
                return Fail(ERROR_OPERATION_ABORTED);
            case TWaitOutcome::Failed:
                return Fail(WinFileError(wait.Error()));
            }
        }
        return true;
    }

    std::optional<TDeviceState> Find(THandle handle) {
        std::lock_guard guard(FMutex);
        const auto it = FStates.find(static_cast<int>(handle));
        if (it == FStates.end())
            return std::nullopt;
        return it->second;
    }

    const TDescriptorCalls FCalls;
    std::mutex FMutex;
    std::map<int, TDeviceState> FStates;
};

} // namespace

std::string DevicePath(const std::string& name) {
    if (const char* mapped = std::getenv(EnvironmentName(name).c_str()); mapped && *mapped)
        return mapped;
    const std::string upper = UpperCaseAscii(name);
    if (const auto n = NumberedName(upper, "LPT"))
        return "/dev/lp" + std::to_string(*n - 1);
    if (const auto n = NumberedName(upper, "COM"))
        return "/dev/ttyS" + std::to_string(*n - 1);
    return name;
}

bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::unique_ptr<IDeviceApi> CreatePosixDeviceApi(TDescriptorCalls calls) {
    return std::make_unique<TPosixDeviceApi>(std::move(calls));
}

template <> std::unique_ptr<IDeviceApi> TBackend<IDeviceApi>::MakeReal() {
    return std::make_unique<TPosixDeviceApi>(SystemDescriptorCalls());
}
