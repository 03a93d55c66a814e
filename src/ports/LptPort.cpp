#include "LptPort.h"

#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/Waits.h"

#include <chrono>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

std::string WriteOperation(int32_t count, uint32_t code) {
    return "write " + std::to_string(count) + " " + std::to_string(code);
}

// A printer port says so at once while its printer is out of paper or off-line; the user can
// put paper in or switch it on, so the write is tried again.
bool NotReady(uint32_t code) {
    return code == ERROR_OUT_OF_PAPER || code == ERROR_NOT_READY;
}

} // namespace

TLptPort::TLptPort(const std::string& name) : FName(name) {}

TLptPort::~TLptPort() {
    Release();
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
    if (!api.SetCommTimeouts(FHandle, timeouts)) {
        FTimeoutsSet = false;
        return;
    }
    // The one the device uses, which may differ from the one asked for.
    TCommTimeouts used;
    if (api.GetCommTimeouts(FHandle, used) && used.WriteTotalTimeoutConstant != 0)
        FStallBound = std::chrono::milliseconds(used.WriteTotalTimeoutConstant);
}

void TLptPort::Close() {
    if (FHandle == INVALID_HANDLE_VALUE)
        return;
    IDeviceApi& api = DeviceApi();
    const uint32_t lastError = api.GetLastError();
    // Bytes a pipe's reader or a terminal's line has not taken yet are not delivered.
    if (!api.FlushFileBuffers(FHandle)) {
        const uint32_t code = api.GetLastError();
        const std::string message = "Error close " + FName +
                                    ". The printer did not take every byte written: " +
                                    SysErrorMessage(static_cast<int>(code));
        Release();
        throw EPortError(message);
    }
    Release();
    api.SetLastError(lastError);
}

void TLptPort::Release() noexcept {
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
    FPrinterState.clear();
    const auto* bytes = static_cast<const char*>(buffer);
    auto stalledSince = TClock::now();
    int32_t n = 0;
    for (;;) {
        int32_t moved = 0;
        if (api.WriteFile(FHandle, bytes + n, count - n, moved)) {
            n += moved;
            break;
        }
        const uint32_t code = api.GetLastError();
        n += moved;
        // The user gave up the wait: the caller decides about what was taken so far.
        if (code == ERROR_OPERATION_ABORTED) {
            done = n;
            return;
        }
        if (!NotReady(code))
            RaiseError(WriteOperation(count, code));
        if (moved > 0)
            stalledSince = TClock::now();
        const auto left = stalledSince + FStallBound - TClock::now();
        if (left <= TClock::duration::zero()) {
            api.SetLastError(code); // the message says what the printer reported last
            RaiseError(WriteOperation(count, code));
        }
        std::this_thread::sleep_for(std::min<TClock::duration>(left, WaitSlice));
        if (RunWaitHook() == TWaitVerdict::Abandon) {
            // A cancel's message says why the printer took nothing.
            FPrinterState = FName + ": " + SysErrorMessage(static_cast<int>(code));
            done = n;
            return;
        }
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
