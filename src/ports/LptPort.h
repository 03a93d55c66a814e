#pragma once

#include "Port.h"
#include "platform/Devices.h"

#include <string>

// A printer reached through a device opened by name ("LPT1", or any device path). A Write
// either hands over every byte, or raises ("write <count> <code>", code 1460 when the
// device's write time-out ended it), or returns what was taken when the user gave up its wait.
class TLptPort final : public TPort {
public:
    explicit TLptPort(const std::string& name);
    TLptPort(const TLptPort&) = delete;
    TLptPort& operator=(const TLptPort&) = delete;
    ~TLptPort() override;

    void Read(void* buffer, int32_t count, int32_t& done) override;
    void Write(const void* buffer, int32_t count, int32_t& done) override;
    // Never raises, and leaves the thread's last-error value as it found it.
    void Close() noexcept override;
    void Abort() noexcept override { Close(); }

    void Open();
    void EnsureOpen();
    [[noreturn]] void RaiseError(const std::string& operation);

    const std::string& Name() const noexcept { return FName; }
    bool IsOpen() const noexcept { return FHandle != INVALID_HANDLE_VALUE; }
    bool TimeoutsSet() const noexcept { return FTimeoutsSet; }

private:
    THandle FHandle = INVALID_HANDLE_VALUE;
    std::string FName;
    bool FTimeoutsSet = false;
};

// Write time-out constant: five minutes on the NT family, one second elsewhere.
constexpr uint32_t NtWriteTimeoutConstant = 300000;
constexpr uint32_t OtherWriteTimeoutConstant = 1000;
