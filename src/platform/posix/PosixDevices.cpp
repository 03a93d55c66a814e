#include "../Devices.h"

#include "../ErrorCodes.h"
#include "../Text.h"
#include "ErrnoMapping.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local uint32_t LastDeviceError = 0;

using TClock = std::chrono::steady_clock;

// What the backend knows of an open handle. Time-outs are emulated with poll on character
// devices and FIFOs; a regular file has none and is read and written plainly.
struct TDeviceState {
    bool Emulated = false;
    std::optional<TCommTimeouts> Timeouts;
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

// Remaining milliseconds until deadline for poll; -1 waits without end.
int RemainingMs(std::optional<TClock::time_point> deadline) {
    if (!deadline)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - TClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

std::optional<TClock::time_point> Deadline(uint32_t multiplier, uint32_t constant, int32_t count) {
    const uint64_t total = uint64_t{multiplier} * static_cast<uint64_t>(count) + constant;
    if (total == 0)
        return std::nullopt;
    return TClock::now() + std::chrono::milliseconds(total);
}

class TPosixDeviceApi final : public IDeviceApi {
public:
    THandle CreateFile(const std::string& name) override {
        const std::string path = DevicePath(name);
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return FailHandle(WinFileError(errno));
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            return FailHandle(ERROR_ACCESS_DENIED);
        }
        // No sharing: a second open of the same device is a sharing violation.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            return FailHandle(err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : WinFileError(err));
        }
        TDeviceState state;
        state.Emulated = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
        if (!state.Emulated)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::lock_guard guard(FMutex);
        FStates[fd] = state;
        return fd;
    }

    bool ReadFile(THandle handle, void* buffer, int32_t count, int32_t& done) override {
        done = 0;
        const auto state = Find(handle);
        if (!state)
            return Fail(ERROR_INVALID_HANDLE);
        if (count <= 0)
            return true;
        const int fd = static_cast<int>(handle);
        auto* bytes = static_cast<char*>(buffer);
        if (!state->Emulated)
            return ReadPlain(fd, bytes, count, done);
        const TCommTimeouts t = state->Timeouts.value_or(TCommTimeouts{});
        const auto total =
            Deadline(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, count);
        while (done < count) {
            int wait = RemainingMs(total);
            if (done > 0 && t.ReadIntervalTimeout > 0) {
                const int interval = static_cast<int>(t.ReadIntervalTimeout);
                wait = wait < 0 ? interval : std::min(wait, interval);
            }
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, wait);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return Fail(WinFileError(errno));
            if (ready == 0)
                break; // a time-out ends the read with what has come
            const ssize_t got = ::read(fd, bytes + done, static_cast<size_t>(count - done));
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got < 0)
                return Fail(WinFileError(errno));
            if (got == 0)
                break;
            done += static_cast<int32_t>(got);
            // Without time-outs a read returns what one transfer brought, like a blocking read.
            if (!state->Timeouts)
                break;
        }
        return true;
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
        std::optional<TClock::time_point> deadline;
        if (state->Emulated && state->Timeouts) {
            deadline = Deadline(state->Timeouts->WriteTotalTimeoutMultiplier,
                                state->Timeouts->WriteTotalTimeoutConstant, count);
        }
        while (done < count) {
            if (state->Emulated) {
                pollfd p{fd, POLLOUT, 0};
                const int ready = ::poll(&p, 1, RemainingMs(deadline));
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready < 0)
                    return Fail(WinFileError(errno));
                if (ready == 0)
                    break; // the write time-out ends it with the bytes written so far
            }
            const ssize_t put = ::write(fd, bytes + done, static_cast<size_t>(count - done));
            if (put < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (put < 0)
                return Fail(WinFileError(errno));
            done += static_cast<int32_t>(put);
        }
        return true;
    }

    bool CloseHandle(THandle handle) override {
        {
            std::lock_guard guard(FMutex);
            if (FStates.erase(static_cast<int>(handle)) == 0)
                return Fail(ERROR_INVALID_HANDLE);
        }
        return ::close(static_cast<int>(handle)) == 0 ? true : Fail(WinFileError(errno));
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
    static THandle FailHandle(int code) {
        LastDeviceError = static_cast<uint32_t>(code);
        return INVALID_HANDLE_VALUE;
    }

    static bool Fail(int code) {
        LastDeviceError = static_cast<uint32_t>(code);
        return false;
    }

    static bool ReadPlain(int fd, char* bytes, int32_t count, int32_t& done) {
        ssize_t got;
        do {
            got = ::read(fd, bytes, static_cast<size_t>(count));
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return Fail(WinFileError(errno));
        done = static_cast<int32_t>(got);
        return true;
    }

    std::optional<TDeviceState> Find(THandle handle) {
        std::lock_guard guard(FMutex);
        const auto it = FStates.find(static_cast<int>(handle));
        if (it == FStates.end())
            return std::nullopt;
        return it->second;
    }

    std::mutex FMutex;
    std::map<int, TDeviceState> FStates;
};

IDeviceApi* CurrentDeviceApi = nullptr;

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

IDeviceApi& RealDeviceApi() {
    // Never destroyed: exit handlers (the socket library's clean-up) may still use it.
    static TPosixDeviceApi* const api = new TPosixDeviceApi;
    return *api;
}

IDeviceApi& DeviceApi() {
    return CurrentDeviceApi ? *CurrentDeviceApi : RealDeviceApi();
}

void SetDeviceApi(IDeviceApi* api) {
    CurrentDeviceApi = api;
}
