#pragma once

#include "Backend.h"

#include <cstdint>
#include <string>

// A device interface shaped like the Windows file and communications API, so the parallel port
// keeps one set of rules and error codes (Windows numbering) on every platform.
using THandle = intptr_t;
constexpr THandle INVALID_HANDLE_VALUE = -1;

// How long a device may take no byte before a wait for it fails, when its write time-out
// does not say.
constexpr uint32_t DeviceStallBound = 300000;

// Communication time-outs in milliseconds.
struct TCommTimeouts {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

class IDeviceApi {
public:
    virtual ~IDeviceApi() = default;
    // Opens an existing device for reading and writing, without sharing, synchronously. A
    // terminal is made raw until it is closed (bytes pass untranslated); a FIFO is opened for
    // writing only and needs a reader; a regular file is emptied once it is held.
    virtual THandle CreateFile(const std::string& name) = 0;
    // Reads and writes wait in slices running the wait hook (Waits.h). A wait the hook gives
    // up fails with ERROR_OPERATION_ABORTED, done counting the bytes moved so far. A time-out
    // is no failure: the call succeeds with the bytes moved until then.
    virtual bool ReadFile(THandle handle, void* buffer, int32_t count, int32_t& done) = 0;
    virtual bool WriteFile(THandle handle, const void* buffer, int32_t count, int32_t& done) = 0;
    // Waits until what the device still queues has gone to the printer (a pipe's unread bytes,
    // a terminal's output queue), in slices running the wait hook. Fails with ERROR_TIMEOUT
    // when the queue did not shrink for the device's write time-out constant (DeviceStallBound
    // when none was set), with ERROR_OPERATION_ABORTED when the hook gives the wait up. A
    // device that cannot tell what it still queues succeeds at once.
    virtual bool FlushFileBuffers(THandle handle) = 0;
    // Releases the device at once: what a terminal still queues is dropped, never waited for.
    virtual bool CloseHandle(THandle handle) = 0;
    virtual bool GetCommTimeouts(THandle handle, TCommTimeouts& timeouts) = 0;
    virtual bool SetCommTimeouts(THandle handle, const TCommTimeouts& timeouts) = 0;
    virtual bool ClearCommError(THandle handle) = 0;
    virtual uint32_t GetLastError() = 0;
    virtual void SetLastError(uint32_t code) = 0;
    // Whether the platform behaves as the Windows NT family.
    virtual bool IsNtFamily() = 0;
};

using TDeviceBackend = TBackend<IDeviceApi>;
template <> std::unique_ptr<IDeviceApi> TBackend<IDeviceApi>::MakeReal();

// The device backend in use.
inline IDeviceApi& DeviceApi() {
    return TDeviceBackend::Current();
}

// Where a device name leads: KESTROLYN_DEVICE_<NAME> if set, LPTn -> /dev/lp(n-1),
// COMn -> /dev/ttyS(n-1), any other name is a path.
std::string DevicePath(const std::string& name);

// Whether the two names lead to the same file (the same file, a hard link or a symbolic link
// to it); false when either cannot be looked at.
bool IsSameFile(const std::string& first, const std::string& second);
