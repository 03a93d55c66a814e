#include "platform/Devices.h"
#include "support/Stage.h"

#include <gtest/gtest.h>

// The device backend on Wine's devices: LPT1 is whatever the stage points dosdevices/lpt1 at.
// What every system shares is in tests/contract/DevicesContract.cpp.
class Win32Devices : public testing::Test {
protected:
    void SetUp() override {
        if (!FStage.Problem().empty())
            GTEST_FAIL() << FStage.Problem();
    }

    TStage FStage;
    IDeviceApi& FApi = TDeviceBackend::Real();
};

// Wine keeps no communication settings for a FIFO standing for a device (the POSIX backend
// emulates them there); a file has none on any system (tests/contract/DevicesContract.cpp).
TEST_F(Win32Devices, CommTimeoutsAreNotSupportedOnAFifo) {
    FStage.MapDevice("lpt1", "fifo");
    const THandle handle = FApi.CreateFile("LPT1");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    TCommTimeouts timeouts;
    EXPECT_FALSE(FApi.GetCommTimeouts(handle, timeouts));
    EXPECT_FALSE(FApi.SetCommTimeouts(handle, timeouts));
    EXPECT_NE(FApi.GetLastError(), 0u);
    FApi.CloseHandle(handle);
}
