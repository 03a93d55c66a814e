#pragma once

#include "Port.h"
#include "platform/Devices.h"

#include <chrono>
#include <string>

// A printer reached through a device opened by name ("LPT1", or any device path). A Write
// either hands over every byte, or raises ("write <count> <code>", code 1460 when the
// device's write time-out ended it), or returns what was taken when the user gave up its wait.
// A printer that is out of paper or off-line is waited for, as long as the device's write
// time-out allows without a byte taken; the error then names what the printer reported.
class TLptPort final : public TPort {
public:
    explicit TLptPort(const std::string& name);
    TLptPort(const TLptPort&) = delete;
    TLptPort& operator=(const TLptPort&) = delete;
    ~TLptPort() override;

    void Read(void* buffer, int32_t count, int32_t& done) override;
    void Write(const void* buffer, int32_t count, int32_t& done) override;
    // Waits until the device has passed on what it still queues (a pipe's unread bytes, a
    // terminal's output queue), then releases it. Raises, after releasing, when the printer
    // did not take them; a wait the user gave up raises too. Leaves the thread's last-error
    // value as it found it when it succeeds.
    void Close() override;
    // Releases at once, dropping what the device still queues; never raises.
    void Abort() noexcept override { Release(); }
    std::string PrinterState() const override { return FPrinterState; }

    void Open();
    void EnsureOpen();
    [[noreturn]] void RaiseError(const std::string& operation);

    const std::string& Name() const noexcept { return FName; }
    bool IsOpen() const noexcept { return FHandle != INVALID_HANDLE_VALUE; }
    bool TimeoutsSet() const noexcept { return FTimeoutsSet; }

private:
    void Release() noexcept;

    THandle FHandle = INVALID_HANDLE_VALUE;
    // How long the printer may take nothing: the write time-out constant the device uses.
    std::chrono::milliseconds FStallBound{DeviceStallBound};
    std::string FName;
    bool FTimeoutsSet = false;
    std::string FPrinterState;
};

// Write time-out constant: five minutes on the NT family, one second elsewhere.
constexpr uint32_t NtWriteTimeoutConstant = 300000;
constexpr uint32_t OtherWriteTimeoutConstant = 1000;
