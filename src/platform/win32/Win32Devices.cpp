#include "../Devices.h"
#include "../ErrorCodes.h"
#include "Win32Waits.h"

#include <map>
#include <mutex>

// After our own headers: the Windows headers define macros with the names they declare.
#include <windows.h>
#undef CreateFile

// Devices through the Windows file API, opened by the name the system gives them (LPT1, COM1,
// \\.\...). Transfers are overlapped, so that a wait on a device that does not take its bytes
// runs in slices with the wait hook between them; to the caller they behave as the
// synchronous calls, except that a wait the hook gives up fails with ERROR_OPERATION_ABORTED.
// The device's own communication time-outs still bound each transfer.
namespace {

// What the backend keeps per open handle: the event its transfers signal, and the position of
// the next transfer (overlapped handles keep none; devices ignore it, files need it).
struct TDeviceState {
    HANDLE Event = nullptr;
    uint64_t Position = 0;
};

HANDLE Native(THandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool Fail(DWORD code) {
    ::SetLastError(code);
    return false;
}

class TWin32DeviceApi final : public IDeviceApi {
public:
    // A regular file standing for the device starts empty, as a printer starts each job anew;
    // a device has no length to cut.
    THandle CreateFile(const std::string& name) override {
        const HANDLE handle =
            ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return reinterpret_cast<THandle>(INVALID_HANDLE_VALUE);
        const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!event || (::GetFileType(handle) == FILE_TYPE_DISK && !::SetEndOfFile(handle))) {
            const DWORD error = ::GetLastError();
            if (event)
                ::CloseHandle(event);
            ::CloseHandle(handle);
            ::SetLastError(error);
            return reinterpret_cast<THandle>(INVALID_HANDLE_VALUE);
        }
        std::lock_guard guard(FMutex);
        FStates[handle] = TDeviceState{event, 0};
        return reinterpret_cast<THandle>(handle);
    }

    bool ReadFile(THandle handle, void* buffer, int32_t count, int32_t& done) override {
        done = 0;
        if (count < 0)
            return Fail(ERROR_INVALID_PARAMETER);
        return Transfer(handle, done, [&](HANDLE h, OVERLAPPED* overlapped) {
            return ::ReadFile(h, buffer, static_cast<DWORD>(count), nullptr, overlapped);
        });
    }

    bool WriteFile(THandle handle, const void* buffer, int32_t count, int32_t& done) override {
        done = 0;
        if (count < 0)
            return Fail(ERROR_INVALID_PARAMETER);
        return Transfer(handle, done, [&](HANDLE h, OVERLAPPED* overlapped) {
            return ::WriteFile(h, buffer, static_cast<DWORD>(count), nullptr, overlapped);
        });
    }

    // The system's FlushFileBuffers waits for a serial line without a bound and without the
    // wait hook; the count of its output queue is watched instead. Other devices (a parallel
    // port, a file) complete a write only once it is taken.
    bool FlushFileBuffers(THandle handle) override {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(Native(handle), &errors, &status))
            return true;
        COMMTIMEOUTS timeouts{};
        DWORD constant = 0;
        if (::GetCommTimeouts(Native(handle), &timeouts))
            constant = timeouts.WriteTotalTimeoutConstant;
        const ULONGLONG stall = constant != 0 ? constant : DeviceStallBound;
        ULONGLONG deadline = ::GetTickCount64() + stall;
        DWORD queued = status.cbOutQue;
        while (queued > 0) {
            if (::GetTickCount64() >= deadline)
                return Fail(ERROR_TIMEOUT);
            ::Sleep(static_cast<DWORD>(WaitSlice.count()));
            if (RunWaitHook() == TWaitVerdict::Abandon)
                return Fail(ERROR_OPERATION_ABORTED);
            if (!::ClearCommError(Native(handle), &errors, &status))
                return false;
            if (status.cbOutQue < queued)
                deadline = ::GetTickCount64() + stall;
            queued = status.cbOutQue;
        }
        return true;
    }

    bool CloseHandle(THandle handle) override {
        HANDLE event = nullptr;
        {
            std::lock_guard guard(FMutex);
            const auto it = FStates.find(Native(handle));
            if (it != FStates.end()) {
                event = it->second.Event;
                FStates.erase(it);
            }
        }
        const BOOL closed = ::CloseHandle(Native(handle));
        const DWORD error = ::GetLastError();
        if (event)
            ::CloseHandle(event);
        ::SetLastError(error);
        return closed != FALSE;
    }

    bool GetCommTimeouts(THandle handle, TCommTimeouts& timeouts) override {
        COMMTIMEOUTS native{};
        if (!::GetCommTimeouts(Native(handle), &native))
            return false;
        timeouts.ReadIntervalTimeout = native.ReadIntervalTimeout;
        timeouts.ReadTotalTimeoutMultiplier = native.ReadTotalTimeoutMultiplier;
        timeouts.ReadTotalTimeoutConstant = native.ReadTotalTimeoutConstant;
        timeouts.WriteTotalTimeoutMultiplier = native.WriteTotalTimeoutMultiplier;
        timeouts.WriteTotalTimeoutConstant = native.WriteTotalTimeoutConstant;
        return true;
    }

    bool SetCommTimeouts(THandle handle, const TCommTimeouts& timeouts) override {
        COMMTIMEOUTS native{};
        native.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
        native.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
        native.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
        native.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
        native.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
        return ::SetCommTimeouts(Native(handle), &native) != FALSE;
    }

    bool ClearCommError(THandle handle) override {
        DWORD errors = 0;
        COMSTAT status{};
        return ::ClearCommError(Native(handle), &errors, &status) != FALSE;
    }

    uint32_t GetLastError() override { return ::GetLastError(); }
    void SetLastError(uint32_t code) override { ::SetLastError(code); }

    bool IsNtFamily() override {
        OSVERSIONINFOA version{};
        version.dwOSVersionInfoSize = sizeof version;
        return ::GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    }

private:
    // One overlapped transfer at the handle's position, waited for in slices. When the hook
    // gives the wait up, the transfer is cancelled and done tells what it moved before that.
    template <typename TStart> bool Transfer(THandle handle, int32_t& done, TStart start) {
        TDeviceState state;
        {
            std::lock_guard guard(FMutex);
            const auto it = FStates.find(Native(handle));
            if (it == FStates.end())
                return Fail(ERROR_INVALID_HANDLE);
            state = it->second;
        }
        OVERLAPPED overlapped{};
        overlapped.Offset = static_cast<DWORD>(state.Position);
        overlapped.OffsetHigh = static_cast<DWORD>(state.Position >> 32);
        overlapped.hEvent = state.Event;
        ::ResetEvent(state.Event);
        bool abandoned = false;
        if (!start(Native(handle), &overlapped)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF)
                return true;
            if (error != ERROR_IO_PENDING)
                return false;
            if (!WaitForObjectInSlices(state.Event)) {
                ::CancelIo(Native(handle));
                abandoned = true;
            }
        }
        DWORD moved = 0;
        const BOOL finished = ::GetOverlappedResult(Native(handle), &overlapped, &moved, TRUE);
        const DWORD error = ::GetLastError();
        done = static_cast<int32_t>(moved);
        Advance(handle, moved);
        if (abandoned)
            return Fail(ERROR_OPERATION_ABORTED);
        if (finished || error == ERROR_HANDLE_EOF)
            return true;
        return Fail(error);
    }

    void Advance(THandle handle, DWORD moved) {
        std::lock_guard guard(FMutex);
        const auto it = FStates.find(Native(handle));
        if (it != FStates.end())
            it->second.Position += moved;
    }

    std::mutex FMutex;
    std::map<HANDLE, TDeviceState> FStates;
};

} // namespace

// The system names the devices: a name is passed to it unchanged.
std::string DevicePath(const std::string& name) {
    return name;
}

// Two names lead to the same file when the volume and the file index agree.
bool IsSameFile(const std::string& first, const std::string& second) {
    const auto identity = [](const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
        const HANDLE h =
            ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        const bool known = ::GetFileInformationByHandle(h, &info) != FALSE;
        ::CloseHandle(h);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    if (!identity(first, a) || !identity(second, b))
        return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

template <> std::unique_ptr<IDeviceApi> TBackend<IDeviceApi>::MakeReal() {
    return std::make_unique<TWin32DeviceApi>();
}
