#include "platform/Devices.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/Waits.h"
#include "platform/posix/PosixDevices.h"
#include "support/GiveUpHook.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestDevices.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

namespace {

const uint32_t Aborted = ERROR_OPERATION_ABORTED;

TCommTimeouts WriteTimeout(uint32_t milliseconds) {
    TCommTimeouts t;
    t.WriteTotalTimeoutConstant = milliseconds;
    return t;
}

TEST(Devices, NamesMapToDevicePathsUnlessTheEnvironmentSaysOtherwise) {
    std::optional<TScopedEnv> lpt1(std::in_place, "KESTROLYN_DEVICE_LPT1", std::nullopt);
    const TScopedEnv lpt2("KESTROLYN_DEVICE_LPT2", std::nullopt);
    EXPECT_EQ(DevicePath("LPT1"), "/dev/lp0");
    EXPECT_EQ(DevicePath("LPT2"), "/dev/lp1");
    EXPECT_EQ(DevicePath("lpt2"), "/dev/lp1");
    EXPECT_EQ(DevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(DevicePath("LPT0"), "LPT0");
    EXPECT_EQ(DevicePath("LPT"), "LPT");
    EXPECT_EQ(DevicePath("/tmp/x"), "/tmp/x");
    lpt1.emplace("KESTROLYN_DEVICE_LPT1", "/tmp/printer-fifo");
    EXPECT_EQ(DevicePath("LPT1"), "/tmp/printer-fifo");
    EXPECT_EQ(DevicePath("lpt1"), "/tmp/printer-fifo");
    EXPECT_EQ(DevicePath("LPT2"), "/dev/lp1");
}

// A FIFO standing for the device is held exclusively too; Wine applies no share mode to a
// FIFO, so this case is not in the contract (tests/contract/DevicesContract.cpp has the file).
TEST(Devices, OpeningIsExclusiveAndAMissingDeviceSaysFileNotFound) {
    TTempDir dir;
    TFifoReader fifo(dir.Path("lp"));
    ASSERT_TRUE(fifo.IsOpen());
    IDeviceApi& api = TDeviceBackend::Real();
    const THandle first = api.CreateFile(fifo.Path());
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.CreateFile(fifo.Path()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.GetLastError(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(api.CloseHandle(first));
    const THandle again = api.CreateFile(fifo.Path());
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    api.CloseHandle(again);

    EXPECT_EQ(api.CreateFile(dir.Path("missing")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.GetLastError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(Devices, FifoIsOnlyWrittenAndNeedsAReader) {
    TTempDir dir;
    const std::string lonely = dir.Path("nobody-reads");
    ASSERT_EQ(::mkfifo(lonely.c_str(), 0600), 0);
    IDeviceApi& api = TDeviceBackend::Real();
    EXPECT_EQ(api.CreateFile(lonely), INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.GetLastError(), 1167u); // ENXIO: no process reads the FIFO

    TFifoReader fifo(dir.Path("lp"));
    const THandle device = api.CreateFile(fifo.Path());
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    TCommTimeouts t;
    ASSERT_TRUE(api.GetCommTimeouts(device, t)); // time-outs are emulated on a FIFO
    int32_t done = -1;
    EXPECT_TRUE(api.WriteFile(device, "hello", 5, done));
    EXPECT_EQ(done, 5);
    // The program never reads its own output back: that reader is the printer's.
    char buffer[16];
    EXPECT_FALSE(api.ReadFile(device, buffer, sizeof buffer, done));
    EXPECT_EQ(api.GetLastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(fifo.Drain(), "hello");
    api.CloseHandle(device);
}

TEST(Devices, TerminalPassesBytesUntranslatedAndGetsItsSettingsBack) {
    TPseudoTerminal line;
    ASSERT_TRUE(line.IsOpen()) << "no pseudo-terminal on this system";
    const termios before = line.Settings();
    ASSERT_NE(before.c_oflag & ONLCR, 0u) << "a new terminal is expected to translate LF";
    IDeviceApi& api = TDeviceBackend::Real();
    const THandle device = api.CreateFile(line.Path());
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    const std::string data("\x1b"
                           "E\nline\r\n\x04\x03\x00\xff\t",
                           14);
    int32_t done = 0;
    EXPECT_TRUE(api.WriteFile(device, data.data(), static_cast<int32_t>(data.size()), done));
    EXPECT_EQ(line.Received(data.size() + 1), data);
    // What the line sends comes in unchanged too (no CR -> LF, no echo back to the line).
    TCommTimeouts t;
    t.ReadIntervalTimeout = t.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutConstant = 50;
    ASSERT_TRUE(api.SetCommTimeouts(device, t));
    ASSERT_TRUE(line.Send("ok\r\x03"));
    char buffer[16];
    EXPECT_TRUE(api.ReadFile(device, buffer, sizeof buffer, done));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(done)), "ok\r\x03");
    EXPECT_EQ(line.Received(SIZE_MAX), "");
    api.CloseHandle(device);

    const termios after = line.Settings();
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST(Devices, ReadEndsAtItsTimeoutsAndCanBeGivenUp) {
    TPseudoTerminal line;
    ASSERT_TRUE(line.IsOpen()) << "no pseudo-terminal on this system";
    IDeviceApi& api = TDeviceBackend::Real();
    const THandle device = api.CreateFile(line.Path());
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    TCommTimeouts t;
    t.ReadIntervalTimeout = t.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutConstant = 1;
    ASSERT_TRUE(api.SetCommTimeouts(device, t));
    char buffer[16];
    int32_t done = -1;
    EXPECT_TRUE(api.ReadFile(device, buffer, sizeof buffer, done)); // nothing waiting
    EXPECT_EQ(done, 0);

    t.ReadTotalTimeoutConstant = 60000;
    t.ReadIntervalTimeout = 0;
    ASSERT_TRUE(api.SetCommTimeouts(device, t));
    ASSERT_TRUE(line.Send("ab"));
    TGiveUpHook hook(3);
    EXPECT_FALSE(api.ReadFile(device, buffer, sizeof buffer, done));
    EXPECT_EQ(api.GetLastError(), Aborted);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(done)), "ab");
    EXPECT_EQ(hook.Calls(), 3);
    api.CloseHandle(device);
}

// A printer that stopped reading: its FIFO fills up and the write has to wait.
class StalledFifoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFifo.IsOpen());
        FCapacity = FFifo.ShrinkCapacity();
        ASSERT_GT(FCapacity, 0);
        FDevice = FApi.CreateFile(FFifo.Path());
        ASSERT_NE(FDevice, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { FApi.CloseHandle(FDevice); }

    TTempDir FDir;
    TFifoReader FFifo{FDir.Path("lp")};
    IDeviceApi& FApi = TDeviceBackend::Real();
    THandle FDevice = INVALID_HANDLE_VALUE;
    int FCapacity = 0;
    const std::string FData = PatternBytes(65536);
};

TEST_F(StalledFifoTest, WriteEndsAtItsTimeoutWithWhatTheDeviceTook) {
    ASSERT_TRUE(FApi.SetCommTimeouts(FDevice, WriteTimeout(50)));
    TGiveUpHook hook(0);
    int32_t done = -1;
    EXPECT_TRUE(FApi.WriteFile(FDevice, FData.data(), 65536, done));
    EXPECT_EQ(done, FCapacity);
    EXPECT_GT(hook.Calls(), 0); // the window's loop ran while the write waited
    EXPECT_EQ(FFifo.Drain(), FData.substr(0, static_cast<size_t>(FCapacity)));
}

TEST_F(StalledFifoTest, WriteGivenUpByTheHookCountsWhatTheDeviceTook) {
    ASSERT_TRUE(FApi.SetCommTimeouts(FDevice, WriteTimeout(300000)));
    TGiveUpHook hook(2);
    int32_t done = -1;
    EXPECT_FALSE(FApi.WriteFile(FDevice, FData.data(), 65536, done));
    EXPECT_EQ(FApi.GetLastError(), Aborted);
    EXPECT_EQ(done, FCapacity);
    EXPECT_EQ(hook.Calls(), 2);
    EXPECT_EQ(FFifo.Drain(), FData.substr(0, static_cast<size_t>(FCapacity)));
}

TEST(Devices, DriverWithoutPollMeetsItsWriteTimeoutWithoutSpinning) {
    // The Linux parallel driver: poll always says ready, a busy printer answers EAGAIN.
    int writes = 0;
    TDescriptorCalls calls = SystemDescriptorCalls();
    calls.Poll = [](pollfd* fds, nfds_t, int) {
        fds->revents = fds->events;
        return 1;
    };
    calls.Write = [&writes](int, const void*, size_t) -> ssize_t {
        ++writes;
        errno = EAGAIN;
        return -1;
    };
    const auto api = CreatePosixDeviceApi(calls);
    TTempDir dir;
    TFifoReader fifo(dir.Path("lp"));
    const THandle device = api->CreateFile(fifo.Path());
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(api->SetCommTimeouts(device, WriteTimeout(100)));
    TGiveUpHook hook(0);
    int32_t done = -1;
    EXPECT_TRUE(api->WriteFile(device, "data", 4, done));
    EXPECT_EQ(done, 0);
    EXPECT_GT(hook.Calls(), 0);
    // Short sleeps between tries: a spinning loop makes hundreds of thousands in 100 ms.
    EXPECT_GT(writes, 1);
    EXPECT_LT(writes, 100);

    ASSERT_TRUE(api->SetCommTimeouts(device, WriteTimeout(300000)));
    TGiveUpHook giveUp(3);
    EXPECT_FALSE(api->WriteFile(device, "data", 4, done));
    EXPECT_EQ(api->GetLastError(), Aborted);
    api->CloseHandle(device);
}

// What a device still queues after the last write is waited for before the job counts as
// delivered. A FIFO's unread bytes are the reader's own to take; the test's hook plays the
// reader. Each case: the bytes the reader takes at each hook call (0: none), the device's
// write time-out, the call at which the user gives up (0: never), and the outcome.
TEST(Devices, FlushWaitsUntilTheFifosReaderTookEveryByte) {
    const struct {
        size_t TakePerCall;
        uint32_t Timeout;
        int GiveUpAt;
        uint32_t Error; // 0: the flush succeeds
    } cases[] = {
        {40, 300000, 0, 0},
        // One byte a slice takes far longer than the time-out: progress keeps the wait going.
        {1, 50, 0, 0},
        {0, 50, 0, ERROR_TIMEOUT},
        {0, 300000, 3, Aborted},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        TFifoReader fifo(dir.Path("lp"));
        IDeviceApi& api = TDeviceBackend::Real();
        const THandle device = api.CreateFile(fifo.Path());
        ASSERT_NE(device, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(api.SetCommTimeouts(device, WriteTimeout(c.Timeout)));
        const std::string data = PatternBytes(40);
        int32_t done = 0;
        ASSERT_TRUE(api.WriteFile(device, data.data(), 40, done));
        std::string taken;
        TGiveUpHook hook(c.GiveUpAt, [&] {
            if (c.TakePerCall > 0)
                taken += fifo.Read(c.TakePerCall);
        });
        EXPECT_EQ(api.FlushFileBuffers(device), c.Error == 0) << c.TakePerCall;
        if (c.Error != 0) {
            EXPECT_EQ(api.GetLastError(), c.Error);
        } else {
            EXPECT_EQ(taken, data);
        }
        EXPECT_GT(hook.Calls(), 0);
        if (c.GiveUpAt != 0) {
            EXPECT_EQ(hook.Calls(), c.GiveUpAt);
        }
        EXPECT_TRUE(api.CloseHandle(device));
    }
}

// A serial line's output queue (TIOCOUTQ) drains as the line sends it. A pseudo-terminal
// always reports an empty one, so the count is scripted here over a real pseudo-terminal.
TEST(Devices, FlushWaitsUntilTheTerminalsOutputQueueDrained) {
    TPseudoTerminal line;
    ASSERT_TRUE(line.IsOpen()) << "no pseudo-terminal on this system";
    int queued = 0;
    unsigned long asked = 0;
    TDescriptorCalls calls = SystemDescriptorCalls();
    calls.Count = [&](int, unsigned long request, int* count) {
        asked = request;
        *count = queued;
        return 0;
    };
    const auto api = CreatePosixDeviceApi(calls);
    const THandle device = api->CreateFile(line.Path());
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(api->SetCommTimeouts(device, WriteTimeout(50)));
    {
        queued = 3; // the line sends one byte a slice
        TGiveUpHook hook(0, [&] { --queued; });
        EXPECT_TRUE(api->FlushFileBuffers(device));
        EXPECT_EQ(hook.Calls(), 3);
        EXPECT_EQ(asked, static_cast<unsigned long>(TIOCOUTQ));
    }
    {
        queued = 7; // flow control holds the line
        TGiveUpHook hook(0);
        EXPECT_FALSE(api->FlushFileBuffers(device));
        EXPECT_EQ(api->GetLastError(), static_cast<uint32_t>(ERROR_TIMEOUT));
        EXPECT_GT(hook.Calls(), 0);
    }
    {
        ASSERT_TRUE(api->SetCommTimeouts(device, WriteTimeout(300000)));
        TGiveUpHook hook(2);
        EXPECT_FALSE(api->FlushFileBuffers(device));
        EXPECT_EQ(api->GetLastError(), Aborted);
        EXPECT_EQ(hook.Calls(), 2);
    }
    // What is left is dropped at close, which therefore never waits for the line.
    EXPECT_TRUE(api->CloseHandle(device));
}

// A printer port answers at once while its printer is out of paper (ENOSPC) or off-line
// (EIO): the codes say so, so the port can wait. A FIFO's same answers keep their meaning.
TEST(Devices, PrinterPortStatesComeAsNotReadyCodes) {
    int answer = 0;
    TDescriptorCalls calls = SystemDescriptorCalls();
    calls.Write = [&answer](int, const void*, size_t) -> ssize_t {
        errno = answer;
        return -1;
    };
    const auto api = CreatePosixDeviceApi(calls);
    TTempDir dir;
    TFifoReader fifo(dir.Path("lp"));
    // /dev/full is a character device that is neither a terminal nor a FIFO: a printer port
    // as far as the backend can tell, harmless to open, and nothing else locks it.
    const struct {
        std::string Path;
        int Errno;
        uint32_t Code;
        std::string Text;
    } cases[] = {
        {"/dev/full", ENOSPC, ERROR_OUT_OF_PAPER, "The printer is out of paper"},
        {"/dev/full", EIO, ERROR_NOT_READY, "The printer is off-line or not ready"},
        {fifo.Path(), ENOSPC, ERROR_DISK_FULL, "No space left on device"},
        {fifo.Path(), EIO, ERROR_IO_DEVICE, "Input/output error"},
    };
    for (const auto& c : cases) {
        const THandle device = api->CreateFile(c.Path);
        ASSERT_NE(device, INVALID_HANDLE_VALUE) << c.Path;
        answer = c.Errno;
        int32_t done = -1;
        EXPECT_FALSE(api->WriteFile(device, "x", 1, done));
        EXPECT_EQ(api->GetLastError(), c.Code) << c.Path;
        EXPECT_EQ(SysErrorMessage(static_cast<int>(c.Code)), c.Text);
        api->CloseHandle(device);
    }
}

TEST(Devices, SameFileIsFoundThroughLinks) {
    TTempDir dir;
    const std::string file = dir.Write("a.prn", "data");
    const std::string other = dir.Write("b.prn", "data");
    const std::string hard = dir.Path("hard.prn");
    const std::string soft = dir.Path("soft.prn");
    ASSERT_EQ(::link(file.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), soft.c_str()), 0);
    EXPECT_TRUE(IsSameFile(file, file));
    EXPECT_TRUE(IsSameFile(file, hard));
    EXPECT_TRUE(IsSameFile(soft, file));
    EXPECT_FALSE(IsSameFile(file, other));
    EXPECT_FALSE(IsSameFile(file, dir.Path("missing")));
}

} // namespace
