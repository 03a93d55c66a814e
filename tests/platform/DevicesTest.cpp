#include "platform/Devices.h"
#include "platform/ErrorCodes.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Devices, NamesMapToDevicePathsUnlessTheEnvironmentSaysOtherwise) {
    ::unsetenv("KESTROLYN_DEVICE_LPT1");
    EXPECT_EQ(DevicePath("LPT1"), "/dev/lp0");
    EXPECT_EQ(DevicePath("lpt2"), "/dev/lp1");
    EXPECT_EQ(DevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(DevicePath("LPT0"), "LPT0");
    EXPECT_EQ(DevicePath("LPT"), "LPT");
    EXPECT_EQ(DevicePath("/tmp/x"), "/tmp/x");
    ::setenv("KESTROLYN_DEVICE_LPT1", "/tmp/printer-fifo", 1);
    EXPECT_EQ(DevicePath("LPT1"), "/tmp/printer-fifo");
    EXPECT_EQ(DevicePath("lpt1"), "/tmp/printer-fifo");
    ::unsetenv("KESTROLYN_DEVICE_LPT1");
}

TEST(Devices, OpeningIsExclusiveAndAMissingDeviceSaysFileNotFound) {
    TTempDir dir;
    const std::string fifo = dir.Path("lp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    IDeviceApi& api = RealDeviceApi();
    const THandle first = api.CreateFile(fifo);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.CreateFile(fifo), INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.GetLastError(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(api.CloseHandle(first));
    const THandle again = api.CreateFile(fifo);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    api.CloseHandle(again);

    EXPECT_EQ(api.CreateFile(dir.Path("missing")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.GetLastError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(Devices, TimeoutsApplyToFifosNotToRegularFiles) {
    TTempDir dir;
    const std::string fifo = dir.Path("lp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    IDeviceApi& api = RealDeviceApi();
    TCommTimeouts t;
    const THandle file = api.CreateFile(dir.Write("plain", "abc"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(api.GetCommTimeouts(file, t));
    api.CloseHandle(file);

    const THandle device = api.CreateFile(fifo);
    ASSERT_TRUE(api.GetCommTimeouts(device, t));
    t.ReadIntervalTimeout = t.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutConstant = 1;
    ASSERT_TRUE(api.SetCommTimeouts(device, t));
    // Nothing waiting: the read ends after its time-out with nothing.
    char buffer[16];
    int32_t done = -1;
    EXPECT_TRUE(api.ReadFile(device, buffer, sizeof buffer, done));
    EXPECT_EQ(done, 0);
    // The device reads back what was written to the FIFO.
    EXPECT_TRUE(api.WriteFile(device, "hello", 5, done));
    EXPECT_EQ(done, 5);
    EXPECT_TRUE(api.ReadFile(device, buffer, sizeof buffer, done));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(done)), "hello");
    api.CloseHandle(device);
}

TEST(Devices, LastErrorIsKeptPerThreadAndSettable) {
    IDeviceApi& api = RealDeviceApi();
    api.SetLastError(1234);
    EXPECT_EQ(api.GetLastError(), 1234u);
    EXPECT_FALSE(api.CloseHandle(987654));
    EXPECT_EQ(api.GetLastError(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
}

} // namespace
