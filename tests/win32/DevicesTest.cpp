#include "platform/Devices.h"
#include "platform/ErrorCodes.h"
#include "platform/Waits.h"
#include "support/Stage.h"
#include "support/WinTemp.h"

#include <gtest/gtest.h>

// The device backend on Wine's devices: LPT1 is whatever the stage points dosdevices/lpt1 at.
class Win32Devices : public testing::Test {
protected:
    void SetUp() override {
        if (!FStage.Problem().empty())
            GTEST_FAIL() << FStage.Problem();
    }

    TStage FStage;
    IDeviceApi& FApi = TDeviceBackend::Real();
};

TEST_F(Win32Devices, BytesWrittenToLpt1ReachTheFileItIsMappedTo) {
    FStage.MapDevice("lpt1", "file");
    const std::string bytes = PatternBytes(5000);
    for (int job = 0; job < 2; ++job) {
        const THandle handle = FApi.CreateFile("LPT1");
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << FApi.GetLastError();
        int32_t done = 0;
        ASSERT_TRUE(FApi.WriteFile(handle, bytes.data(), 3000, done));
        EXPECT_EQ(done, 3000);
        ASSERT_TRUE(FApi.WriteFile(handle, bytes.data() + 3000, 2000, done));
        EXPECT_EQ(done, 2000);
        EXPECT_TRUE(FApi.CloseHandle(handle));
        // Each open starts the file anew: the second job replaces the first.
        EXPECT_EQ(FStage.DeviceBytes("lpt1"), bytes) << "job " << job;
    }
}

TEST_F(Win32Devices, BytesWrittenToLpt2ReachTheReaderOfItsFifo) {
    FStage.MapDevice("lpt2", "fifo");
    const std::string bytes = PatternBytes(200000);
    const THandle handle = FApi.CreateFile("LPT2");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << FApi.GetLastError();
    int32_t done = 0;
    ASSERT_TRUE(FApi.WriteFile(handle, bytes.data(), static_cast<int32_t>(bytes.size()), done));
    EXPECT_EQ(done, static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(FApi.CloseHandle(handle));
    EXPECT_EQ(FStage.DeviceBytes("lpt2", bytes.size(), 10000), bytes);
}

TEST_F(Win32Devices, ADeviceIsNotShared) {
    FStage.MapDevice("lpt1", "file");
    const THandle first = FApi.CreateFile("LPT1");
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FApi.CreateFile("LPT1"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FApi.GetLastError(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    FApi.CloseHandle(first);
    const THandle again = FApi.CreateFile("LPT1");
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    FApi.CloseHandle(again);
}

TEST_F(Win32Devices, ADeviceThatLeadsNowhereFailsToOpenWithTheSystemsCode) {
    FStage.MapDevice("lpt1", "missing");
    EXPECT_EQ(FApi.CreateFile("LPT1"), INVALID_HANDLE_VALUE);
    const uint32_t code = FApi.GetLastError();
    EXPECT_TRUE(code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) << code;
}

// Wine keeps no communication settings for a FIFO or a file standing for a device.
TEST_F(Win32Devices, CommTimeoutsAreNotSupportedOnAFileOrFifo) {
    for (const char* kind : {"file", "fifo"}) {
        SCOPED_TRACE(kind);
        FStage.MapDevice("lpt1", kind);
        const THandle handle = FApi.CreateFile("LPT1");
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        TCommTimeouts timeouts;
        EXPECT_FALSE(FApi.GetCommTimeouts(handle, timeouts));
        EXPECT_FALSE(FApi.SetCommTimeouts(handle, timeouts));
        EXPECT_NE(FApi.GetLastError(), 0u);
        FApi.CloseHandle(handle);
    }
}

// A FIFO whose reader never reads: the write waits, and the hook gives it up.
TEST_F(Win32Devices, AWaitTheHookGivesUpFailsWithOperationAborted) {
    FStage.MapDevice("lpt1", "fifo-stalled");
    const THandle handle = FApi.CreateFile("LPT1");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    int calls = 0;
    TScopedWaitHook hook(
        [&] { return ++calls < 5 ? TWaitVerdict::Continue : TWaitVerdict::Abandon; });
    const std::string bytes = PatternBytes(1 << 20);
    int32_t done = -1;
    EXPECT_FALSE(FApi.WriteFile(handle, bytes.data(), static_cast<int32_t>(bytes.size()), done));
    EXPECT_EQ(FApi.GetLastError(), static_cast<uint32_t>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(calls, 5);
    EXPECT_GE(done, 0);
    EXPECT_LT(done, static_cast<int32_t>(bytes.size()));
    FApi.CloseHandle(handle);
}
