#include "contract/Stages.h"
#include "platform/Devices.h"
#include "platform/ErrorCodes.h"
#include "support/GiveUpHook.h"
#include "support/TestBytes.h"

#include <gtest/gtest.h>

// What the device backend promises on every system (platform/Devices.h), on a device the
// stage points at a file, a FIFO or nothing.
namespace {

class DevicesContract : public testing::Test {
protected:
    std::unique_ptr<IDeviceStage> FStage = MakeDeviceStage();
    IDeviceApi& FApi = TDeviceBackend::Real();
};

// Each open starts the file anew, as a printer starts each job: the second, shorter job
// replaces the first whole.
TEST_F(DevicesContract, BytesWrittenReachTheFileAndEachOpenStartsItAnew) {
    const std::string name = FStage->Device(TDeviceKind::File);
    for (const size_t size : {size_t{5000}, size_t{3000}}) {
        SCOPED_TRACE(size);
        const std::string bytes = PatternBytes(size, static_cast<unsigned>(size));
        const THandle handle = FApi.CreateFile(name);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << FApi.GetLastError();
        int32_t done = 0;
        ASSERT_TRUE(FApi.WriteFile(handle, bytes.data(), 2000, done));
        EXPECT_EQ(done, 2000);
        const auto rest = static_cast<int32_t>(size - 2000);
        ASSERT_TRUE(FApi.WriteFile(handle, bytes.data() + 2000, rest, done));
        EXPECT_EQ(done, rest);
        EXPECT_TRUE(FApi.CloseHandle(handle));
        EXPECT_EQ(FStage->Received(), bytes);
    }
}

TEST_F(DevicesContract, BytesWrittenReachTheReaderOfAFifo) {
    const std::string name = FStage->Device(TDeviceKind::Fifo);
    const std::string bytes = PatternBytes(200000);
    const THandle handle = FApi.CreateFile(name);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << FApi.GetLastError();
    int32_t done = 0;
    ASSERT_TRUE(FApi.WriteFile(handle, bytes.data(), static_cast<int32_t>(bytes.size()), done));
    EXPECT_EQ(done, static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(FApi.CloseHandle(handle));
    EXPECT_TRUE(FStage->Received(bytes.size()) == bytes);
}

// A second open is refused while the first holds the device, before it can empty what the
// first one wrote; once the first is closed the device opens again. The promise holds for every
// device; it is checked on a file here because Wine applies no share mode to a FIFO standing for
// a device (the POSIX backend's FIFO case is in tests/platform/DevicesTest.cpp).
TEST_F(DevicesContract, ADeviceIsNotShared) {
    const std::string name = FStage->Device(TDeviceKind::File);
    const THandle first = FApi.CreateFile(name);
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << FApi.GetLastError();
    int32_t done = 0;
    EXPECT_TRUE(FApi.WriteFile(first, "job 2", 5, done));
    const THandle second = FApi.CreateFile(name);
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FApi.GetLastError(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(FStage->Received(), "job 2");
    EXPECT_TRUE(FApi.CloseHandle(first));
    if (second != INVALID_HANDLE_VALUE)
        FApi.CloseHandle(second);
    const THandle again = FApi.CreateFile(name);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    FApi.CloseHandle(again);
}

TEST_F(DevicesContract, ADeviceThatLeadsNowhereFailsToOpenWithTheSystemsCode) {
    EXPECT_EQ(FApi.CreateFile(FStage->Device(TDeviceKind::Missing)), INVALID_HANDLE_VALUE);
    const uint32_t code = FApi.GetLastError();
    EXPECT_TRUE(code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) << code;
}

// A file standing for a device keeps no communication settings.
TEST_F(DevicesContract, AFileHasNoCommTimeouts) {
    const THandle handle = FApi.CreateFile(FStage->Device(TDeviceKind::File));
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    TCommTimeouts timeouts;
    EXPECT_FALSE(FApi.GetCommTimeouts(handle, timeouts));
    EXPECT_FALSE(FApi.SetCommTimeouts(handle, timeouts));
    EXPECT_NE(FApi.GetLastError(), 0u);
    FApi.CloseHandle(handle);
}

// A FIFO whose reader never reads: the write waits once the FIFO is full, and the hook gives
// it up; what the device took is counted, never more than was offered.
TEST_F(DevicesContract, AWriteTheHookGivesUpFailsWithOperationAborted) {
    const THandle handle = FApi.CreateFile(FStage->Device(TDeviceKind::StalledFifo));
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    TGiveUpHook hook(5);
    const std::string bytes = PatternBytes(1 << 20);
    int32_t done = -1;
    EXPECT_FALSE(FApi.WriteFile(handle, bytes.data(), static_cast<int32_t>(bytes.size()), done));
    EXPECT_EQ(FApi.GetLastError(), static_cast<uint32_t>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(hook.Calls(), 5);
    EXPECT_GE(done, 0);
    EXPECT_LT(done, static_cast<int32_t>(bytes.size()));
    FApi.CloseHandle(handle);
}

TEST_F(DevicesContract, LastErrorIsSettableAndAHandleNeverGivenSaysSo) {
    FApi.SetLastError(1234);
    EXPECT_EQ(FApi.GetLastError(), 1234u);
    EXPECT_FALSE(FApi.CloseHandle(987654));
    EXPECT_EQ(FApi.GetLastError(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
}

} // namespace
