#include "LptPort.h"

#include "platform/ErrorCodes.h"
#include "platform/Text.h"

namespace {

std::string WriteOperation(int32_t count, uint32_t code) {
    return "write " + std::to_string(count) + " " + std::to_string(code);
}

} // namespace

TLptPort::TLptPort(const std::string& name) : FName(name) {}

TLptPort::~TLptPort() {
    Close();
}

void TLptPort::Open() {
    IDeviceApi& api = DeviceApi();
    FHandle = api.CreateFile(FName);
    if (FHandle == INVALID_HANDLE_VALUE)
        RaiseError("open");
    FTimeoutsSet = true;
    TCommTimeouts timeouts;
    if (!api.GetCommTimeouts(FHandle, timeouts)) {
        FTimeoutsSet = false;
        return;
    }
    timeouts.ReadIntervalTimeout = 1;
    timeouts.ReadTotalTimeoutMultiplier = 1;
    timeouts.ReadTotalTimeoutConstant = 1;
    timeouts.WriteTotalTimeoutMultiplier = 1;
    timeouts.WriteTotalTimeoutConstant =
        api.IsNtFamily() ? NtWriteTimeoutConstant : OtherWriteTimeoutConstant;
    if (!api.SetCommTimeouts(FHandle, timeouts))
        FTimeoutsSet = false;
}

void TLptPort::Close() noexcept {
    IDeviceApi& api = DeviceApi();
    const uint32_t lastError = api.GetLastError();
    if (FHandle != INVALID_HANDLE_VALUE)
        api.CloseHandle(FHandle);
    api.SetLastError(lastError);
    FHandle = INVALID_HANDLE_VALUE;
}

void TLptPort::EnsureOpen() {
    if (FHandle == INVALID_HANDLE_VALUE)
        Open();
}

void TLptPort::Read(void* buffer, int32_t count, int32_t& done) {
    TLockGuard guard(*this);
    EnsureOpen();
    done = 0;
    if (!FTimeoutsSet)
        return;
    IDeviceApi& api = DeviceApi();
    int32_t n = 0;
    // A read the user gave up keeps what came before; any other failure counts nothing.
    if (!api.ReadFile(FHandle, buffer, count, n) && api.GetLastError() != ERROR_OPERATION_ABORTED) {
        if (!api.IsNtFamily())
            RaiseError("read");
        n = 0;
    }
    done = n;
}

void TLptPort::Write(const void* buffer, int32_t count, int32_t& done) {
    TLockGuard guard(*this);
    EnsureOpen();
    IDeviceApi& api = DeviceApi();
    int32_t n = 0;
    if (!api.WriteFile(FHandle, buffer, count, n)) {
        const uint32_t code = api.GetLastError();
        // The user gave up the wait: the caller decides about what was taken so far.
        if (code == ERROR_OPERATION_ABORTED) {
            done = n;
            return;
        }
        RaiseError(WriteOperation(count, code));
    }
    // A device takes a write whole unless its write time-out ended it: that is this job's
    // end, as offering the rest again would wait out the time-out again and again.
    if (n < count) {
        api.SetLastError(ERROR_TIMEOUT);
        RaiseError(WriteOperation(count, ERROR_TIMEOUT));
    }
    done = n;
}

void TLptPort::RaiseError(const std::string& operation) {
    IDeviceApi& api = DeviceApi();
    const std::string message = "Error " + operation + " " + FName + ". " +
                                SysErrorMessage(static_cast<int>(api.GetLastError()));
    api.ClearCommError(FHandle);
    throw EPortError(message);
}
