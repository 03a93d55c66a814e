#include "ports/LptPort.h"
#include "platform/Exceptions.h"
#include "support/MessageOf.h"
#include "support/ScriptedDevices.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A FIFO standing in for the printer's device under the name LPT1.
class LptPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFifo = FDir.Path("lpt1");
        ASSERT_EQ(::mkfifo(FFifo.c_str(), 0600), 0);
        ::setenv("KESTROLYN_DEVICE_LPT1", FFifo.c_str(), 1);
        // Our own reading end, so the test sees what the port wrote.
        FReader = ::open(FFifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(FReader, 0);
    }
    void TearDown() override {
        ::close(FReader);
        ::unsetenv("KESTROLYN_DEVICE_LPT1");
    }
    std::string Drain() {
        std::string out;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(FReader, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(got));
        return out;
    }

    TTempDir FDir;
    std::string FFifo;
    int FReader = -1;
};

TEST_F(LptPortTest, OpensLazilyAndWritesTheBytes) {
    TScriptedDevices devices;
    TLptPort port("LPT1");
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(devices.Opens, 0);
    int32_t done = -1;
    port.Write("", 0, done); // an empty write still opens the device
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(done, 0);
    EXPECT_EQ(devices.Writes, 1);
    port.Write("\x1b"
               "E",
               2, done);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(Drain(), "\x1b"
                       "E");
    EXPECT_TRUE(port.TimeoutsSet());
    EXPECT_EQ(devices.Applied.ReadIntervalTimeout, 1u);
    EXPECT_EQ(devices.Applied.ReadTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(devices.Applied.ReadTotalTimeoutConstant, 1u);
    EXPECT_EQ(devices.Applied.WriteTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(devices.Applied.WriteTotalTimeoutConstant, 300000u);
}

TEST_F(LptPortTest, OtherFamilyWaitsOneSecondForWrites) {
    TScriptedDevices devices;
    devices.NtFamily = false;
    TLptPort port("LPT1");
    int32_t done = 0;
    port.Write("x", 1, done);
    EXPECT_EQ(devices.Applied.WriteTotalTimeoutConstant, 1000u);
}

TEST_F(LptPortTest, SecondPortOnTheSameDeviceCannotOpen) {
    TLptPort first("LPT1"), second("LPT1");
    int32_t done = 0;
    first.Write("a", 1, done);
    EXPECT_EQ(MessageOf([&] { second.Write("b", 1, done); }),
              "Error open LPT1. Device or resource busy");
    first.Close();
    second.Write("b", 1, done); // free again: the next call opens
    EXPECT_EQ(Drain(), "ab");
}

TEST_F(LptPortTest, MissingDeviceFailsAtFirstWriteNotAtConstruction) {
    ::setenv("KESTROLYN_DEVICE_LPT9", FDir.Path("no-such-device").c_str(), 1);
    TScriptedDevices devices;
    TLptPort port("LPT9");
    int32_t done = 0;
    EXPECT_EQ(MessageOf([&] { port.Write("x", 1, done); }),
              "Error open LPT9. No such file or directory");
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(devices.ClearCommErrors, 1);
    EXPECT_THROW(port.Write("x", 1, done), EPortError); // tries to open again
    EXPECT_EQ(devices.Opens, 2);
    ::unsetenv("KESTROLYN_DEVICE_LPT9");
}

TEST_F(LptPortTest, FailedWriteNamesCountAndCodeAndLeavesTheDeviceOpen) {
    TScriptedDevices devices;
    TLptPort port("LPT1");
    int32_t done = 0;
    port.Write("", 0, done);
    devices.FailWriteWith = 5;
    char block[1024] = {};
    EXPECT_EQ(MessageOf([&] { port.Write(block, 1024, done); }),
              "Error write 1024 5 LPT1. Permission denied");
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(devices.ClearCommErrors, 1);
    EXPECT_EQ(devices.Opens, 1);
}

TEST_F(LptPortTest, WithoutTimeoutsReadReadsNothingAndWriteStillWrites) {
    for (const bool failGet : {true, false}) {
        TScriptedDevices devices;
        devices.FailGetTimeouts = failGet;
        devices.FailSetTimeouts = !failGet;
        TLptPort port("LPT1");
        char buffer[8];
        int32_t done = -1;
        port.Read(buffer, sizeof buffer, done);
        EXPECT_TRUE(port.IsOpen());
        EXPECT_FALSE(port.TimeoutsSet());
        EXPECT_EQ(done, 0);
        EXPECT_EQ(devices.Reads, 0);
        port.Write("ok", 2, done);
        EXPECT_EQ(done, 2);
        EXPECT_EQ(Drain(), "ok");
    }
}

TEST_F(LptPortTest, FailingReadIsSilentOnNtAndAnErrorElsewhere) {
    TScriptedDevices devices;
    devices.FailReadWith = 1117;
    TLptPort port("LPT1");
    char buffer[8];
    int32_t done = -1;
    port.Read(buffer, sizeof buffer, done);
    EXPECT_EQ(done, 0);
    devices.NtFamily = false;
    EXPECT_EQ(MessageOf([&] { port.Read(buffer, sizeof buffer, done); }),
              "Error read LPT1. Input/output error");
}

TEST_F(LptPortTest, ReadReturnsWhatTheDeviceHasWithinItsTimeouts) {
    TLptPort port("LPT1");
    int32_t done = -1;
    char buffer[8];
    port.Read(buffer, sizeof buffer, done);
    EXPECT_EQ(done, 0);
    // The FIFO is both ends here: what the port writes it can read back.
    port.Write("ready", 5, done);
    Drain();
    port.Write("st", 2, done);
    port.Read(buffer, sizeof buffer, done);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(done)), "st");
}

TEST_F(LptPortTest, CloseKeepsTheLastErrorValue) {
    for (const uint32_t closeFault : {0u, 6u}) {
        TScriptedDevices devices;
        devices.FailCloseWith = closeFault;
        TLptPort port("LPT1");
        int32_t done = 0;
        port.Write("", 0, done);
        devices.SetLastError(4242);
        port.Close();
        EXPECT_EQ(devices.GetLastError(), 4242u);
        EXPECT_FALSE(port.IsOpen());
        port.Close(); // closing a closed port is harmless
        EXPECT_EQ(devices.GetLastError(), 4242u);
    }
}

} // namespace
