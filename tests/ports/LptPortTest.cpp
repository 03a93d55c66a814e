/*
 * Runs TLptPort against a real FIFO, pseudo-terminal or regular file, which a KESTROLYN_DEVICE_
 * variable puts in the place of the named device. The port opens at its first Read or Write, so
 * the variable must be set before that call, and a fault meant for an open device is armed only
 * after an empty Write. TScriptedDevices lets the bytes through to the FIFO while it counts calls
 * and injects errors, so a test can check both the counts and what Drain finds. A FIFO that nobody
 * reads makes a call stall, and a wait hook or a shortened time-out ends the stall.
 */
#include "ports/LptPort.h"
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/Waits.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedDevices.h"
#include "support/TempDir.h"
#include "support/TestDevices.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A FIFO standing in for the printer's device under the name LPT1.
class LptPortTest : public ::testing::Test {
protected:
    // The FIFO is already open for reading here, being a member, so a port's open for writing
    // finds a reader. The ASSERT stops the test before the variable could point at a FIFO that
    // failed to open.
    void SetUp() override {
        ASSERT_TRUE(FFifo.IsOpen());
        ::setenv("KESTROLYN_DEVICE_LPT1", FFifo.Path().c_str(), 1);
    }
    // The environment belongs to the whole process; left set, LPT1 would still lead to this test's
    // FIFO in later tests.
    void TearDown() override { ::unsetenv("KESTROLYN_DEVICE_LPT1"); }
    std::string Drain() { return FFifo.Drain(); }

    // Must stay declared before FFifo, whose initialiser asks it for a path.
    TTempDir FDir;
    TFifoReader FFifo{FDir.Path("lpt1")};
};

TEST_F(LptPortTest, OpensLazilyAndWritesTheBytes) {
    // Declared before the port, here and below, so that the port is destroyed first, while the
    // scripted layer is still in place.
    TScriptedDevices devices;
    TLptPort port("LPT1");
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(devices.Opens, 0);
    int32_t done = -1;
    port.Write("", 0, done); // an empty write still opens the device
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(done, 0);
    // A write of no bytes still reaches the device layer and is counted; the out-of-paper test
    // below relies on this for its sum.
    EXPECT_EQ(devices.Writes, 1);
    // The literal is split because a hex escape takes as many hex digits as follow, and E is one:
    // unsplit, it would read as the single value 0x1be instead of ESC and E.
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
    // The limit for one write is multiplier times bytes plus constant, in milliseconds: 1024 bytes
    // give 1 * 1024 + 300000, a little over five minutes.
    EXPECT_EQ(devices.Applied.WriteTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(devices.Applied.WriteTotalTimeoutConstant, 300000u);
}

TEST_F(LptPortTest, OtherFamilyWaitsOneSecondForWrites) {
    TScriptedDevices devices;
    // Has to come before the first write, since the time-outs are handed over when that write
    // opens the device.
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
    // The failed open leaves nothing behind in the second port: the same object writes
    // successfully once the first one has closed.
    EXPECT_EQ(MessageOf([&] { second.Write("b", 1, done); }),
              "Error open LPT1. Device or resource busy");
    const std::string taken = Drain(); // Close waits until the reader took it
    first.Close();
    second.Write("b", 1, done); // free again: the next call opens
    EXPECT_EQ(taken + Drain(), "ab");
}

TEST_F(LptPortTest, MissingDeviceFailsAtFirstWriteNotAtConstruction) {
    const TScopedEnv lpt9("KESTROLYN_DEVICE_LPT9", FDir.Path("no-such-device"));
    TScriptedDevices devices;
    TLptPort port("LPT9");
    int32_t done = 0;
    EXPECT_EQ(MessageOf([&] { port.Write("x", 1, done); }),
              "Error open LPT9. No such file or directory");
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(devices.ClearCommErrors, 1);
    EXPECT_THROW(port.Write("x", 1, done), EPortError); // tries to open again
    // The failed first attempt counts too: one open for each of the two writes.
    EXPECT_EQ(devices.Opens, 2);
}

TEST_F(LptPortTest, FailedWriteNamesCountAndCodeAndLeavesTheDeviceOpen) {
    TScriptedDevices devices;
    TLptPort port("LPT1");
    int32_t done = 0;
    // Opens the device while writes still succeed, so that the fault armed next hits the write and
    // not the open.
    port.Write("", 0, done);
    devices.FailWriteWith = 5;
    char block[1024] = {};
    // The message carries the number of bytes asked for, then the error code, then the port's
    // name: 1024, 5, LPT1.
    EXPECT_EQ(MessageOf([&] { port.Write(block, 1024, done); }),
              "Error write 1024 5 LPT1. Permission denied");
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(devices.ClearCommErrors, 1);
    EXPECT_EQ(devices.Opens, 1);
}

TEST_F(LptPortTest, WithoutTimeoutsReadReadsNothingAndWriteStillWrites) {
    // One of the two time-out calls fails in each pass: reading the old values in the first,
    // setting the new ones in the second. The outcome must be the same.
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
        // The read ends before it reaches the device layer; done becomes 0 and nothing is raised.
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
    // Changed while the port is open: the same injected fault is silent in the first read and
    // raised in the second, so the family counts at the time of the read, not only at the open.
    devices.NtFamily = false;
    EXPECT_EQ(MessageOf([&] { port.Read(buffer, sizeof buffer, done); }),
              "Error read LPT1. Input/output error");
}

TEST_F(LptPortTest, FifoIsNeverReadBack) {
    TLptPort port("LPT1");
    int32_t done = -1;
    port.Write("ready", 5, done);
    char buffer[8];
    port.Read(buffer, sizeof buffer, done); // a failed read on the NT family: nothing, silently
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Drain(), "ready");
}

TEST_F(LptPortTest, FifoWithoutReaderFailsAtOpen) {
    const std::string lonely = FDir.Path("nobody-reads");
    ASSERT_EQ(::mkfifo(lonely.c_str(), 0600), 0);
    const TScopedEnv lpt3("KESTROLYN_DEVICE_LPT3", lonely);
    TLptPort port("LPT3");
    int32_t done = 0;
    // This is the text of ENXIO, which a non-blocking open for writing gives on a FIFO without a
    // reader. A blocking open would hang here until a reader came.
    EXPECT_EQ(MessageOf([&] { port.Write("x", 1, done); }),
              "Error open LPT3. No such device or address");
}

TEST_F(LptPortTest, TerminalIsReadWithinItsTimeoutsAndWrittenUntranslated) {
    TPseudoTerminal line;
    ASSERT_TRUE(line.IsOpen()) << "no pseudo-terminal on this system";
    const TScopedEnv com1("KESTROLYN_DEVICE_COM1", line.Path());
    TLptPort port("COM1");
    int32_t done = -1;
    char buffer[8];
    port.Read(buffer, sizeof buffer, done);
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(line.Send("st\r"));
    // The port's read waits only briefly, so the bytes must have arrived before it starts;
    // otherwise it could return 0 as the read above did.
    ASSERT_TRUE(line.InputWaiting());
    port.Read(buffer, sizeof buffer, done);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(done)), "st\r");
    port.Write("a\nb\n", 4, done);
    // Asks for 5 bytes though 4 were written, to leave room for an unwanted one: a terminal that
    // translates output would turn the newlines into CR LF and send 6.
    EXPECT_EQ(line.Received(5), "a\nb\n");
    port.Close();
}

TEST_F(LptPortTest, RegularFileHoldsOnlyTheLastJob) {
    const std::string path = FDir.Write("printer.out", "");
    const TScopedEnv lpt3("KESTROLYN_DEVICE_LPT3", path);
    // The longer job goes first on purpose. If the open did not empty the file, the second pass
    // would find "seconder first job".
    for (const std::string job : {"a longer first job", "second"}) {
        TLptPort port("LPT3");
        int32_t done = 0;
        port.Write(job.data(), static_cast<int32_t>(job.size()), done);
        port.Close();
        EXPECT_EQ(ReadWholeFile(path), job);
    }
}

// A printer that stopped taking data: its FIFO is full.
class StalledLptPortTest : public LptPortTest {
protected:
    // The base part must run first: it checks that the FIFO is open before its capacity is changed
    // here.
    void SetUp() override {
        LptPortTest::SetUp();
        FCapacity = FFifo.ShrinkCapacity();
        ASSERT_GT(FCapacity, 0);
    }
    int FCapacity = 0;
    // Must be longer than FCapacity, or the write would fit and nothing would stall. With a
    // capacity of 4096, half is taken and half is left over.
    const std::string FData = PatternBytes(8192);
};

TEST_F(StalledLptPortTest, WriteTimeoutEndsTheJobWithAnErrorNamingIt) {
    TScriptedDevices devices;
    // Shortens only the wait itself: the port still asks for 300000, as the check on Applied
    // shows, but the test ends after about 50 ms.
    devices.ShortWriteTimeout = 50;
    TLptPort port("LPT1");
    int32_t done = -1;
    EXPECT_EQ(MessageOf([&] { port.Write(FData.data(), 8192, done); }),
              "Error write 8192 1460 LPT1. " + SysErrorMessage(ERROR_TIMEOUT));
    EXPECT_EQ(devices.Applied.WriteTotalTimeoutConstant, 300000u);
    EXPECT_EQ(devices.ClearCommErrors, 1);
    EXPECT_TRUE(port.IsOpen());
    // The error does not take back what the device had accepted: the first FCapacity bytes stay in
    // the FIFO for the reader.
    EXPECT_EQ(Drain(), FData.substr(0, static_cast<size_t>(FCapacity)));
}

TEST_F(StalledLptPortTest, WriteGivenUpReturnsWhatTheDeviceTookAndRaisesNothing) {
    TLptPort port("LPT1");
    int32_t done = -1;
    {
        int rounds = 0;
        // The first call lets the wait go on and the second abandons it. The FIFO is full by then,
        // so done is exactly its capacity.
        TScopedWaitHook hook(
            [&rounds] { return ++rounds == 2 ? TWaitVerdict::Abandon : TWaitVerdict::Continue; });
        port.Write(FData.data(), 8192, done);
    }
    EXPECT_EQ(done, FCapacity);
    std::string received = Drain();
    // Offered again, the rest goes on from where the device stopped.
    int32_t rest = 0;
    {
        int rounds = 0; // a bound, should the rest not fit the emptied FIFO
        TScopedWaitHook hook(
            [&rounds] { return ++rounds == 500 ? TWaitVerdict::Abandon : TWaitVerdict::Continue; });
        port.Write(FData.data() + done, 8192 - done, rest);
    }
    EXPECT_EQ(rest, 8192 - done);
    received += Drain();
    EXPECT_EQ(received, FData);
}

TEST_F(LptPortTest, CloseKeepsTheLastErrorValue) {
    // Closes once without a fault and once with code 6. Neither the success nor the failure may
    // replace the 4242 set just before, and the port counts as closed both times.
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

// A FIFO whose reader never reads holds what was written: the job is not delivered until the
// reader took it. The reader takes it at a hook call, never, or the user gives up the wait.
TEST_F(LptPortTest, CloseWaitsUntilTheReaderTookEveryByte) {
    const std::string late = "Error close LPT1. The printer did not take every byte written: ";
    const struct {
        int ReadAt;   // the hook call at which the reader reads (0: never)
        int GiveUpAt; // 0: never
        std::string Message;
    } cases[] = {
        {3, 0, "(nothing raised)"},
        {0, 0, late + SysErrorMessage(ERROR_TIMEOUT)},
        {0, 2, late + SysErrorMessage(ERROR_OPERATION_ABORTED)},
    };
    for (const auto& c : cases) {
        TScriptedDevices devices;
        // Bounds the second case, where nobody reads and nobody gives up; it would otherwise wait
        // for the full write time-out.
        devices.ShortWriteTimeout = 50;
        TLptPort port("LPT1");
        int32_t done = 0;
        port.Write("job", 3, done);
        std::string taken;
        int calls = 0;
        TGiveUpHook hook(c.GiveUpAt, [&] {
            if (++calls == c.ReadAt)
                taken = Drain();
        });
        EXPECT_EQ(MessageOf([&] { port.Close(); }), c.Message) << c.ReadAt << c.GiveUpAt;
        EXPECT_EQ(devices.Flushes, 1);
        EXPECT_FALSE(port.IsOpen()); // released whatever the outcome
        // In the first case taken holds the job and the FIFO is empty; in the other two taken is
        // empty and the bytes are still in the FIFO, because a failed close does not discard them.
        EXPECT_EQ(taken + Drain(), "job");
    }
}

// A printer port that answers "out of paper" or "off-line" at once: the write is tried again
// until the printer takes it, the printer takes nothing for the stall bound (the device's
// write time-out), or the user gives up.
TEST_F(LptPortTest, PrinterOutOfPaperOrOffLineIsWaitedFor) {
    const struct {
        uint32_t Code;
        int NotReadyWrites; // -1: all
        uint32_t StallBound;
        int GiveUpAt;
        std::string Message;
        int32_t Done;
    } cases[] = {
        {ERROR_OUT_OF_PAPER, 3, 300000, 0, "(nothing raised)", 5},
        {ERROR_NOT_READY, 2, 300000, 0, "(nothing raised)", 5},
        {ERROR_OUT_OF_PAPER, -1, 50, 0, "Error write 5 28 LPT1. The printer is out of paper", -1},
        {ERROR_NOT_READY, -1, 50, 0, "Error write 5 21 LPT1. The printer is off-line or not ready",
         -1},
        {ERROR_OUT_OF_PAPER, -1, 300000, 4, "(nothing raised)", 0},
    };
    for (const auto& c : cases) {
        TScriptedDevices devices;
        devices.ShortWriteTimeout = c.StallBound;
        TLptPort port("LPT1");
        int32_t done = 0;
        port.Write("", 0, done); // opened
        // Armed only after the empty write, so that the refusals meet the write of "hello" and not
        // the opening.
        devices.NotReadyWith = c.Code;
        devices.NotReadyWrites = c.NotReadyWrites;
        TGiveUpHook hook(c.GiveUpAt);
        // A marker: the rows that raise expect to find it unchanged, while the given-up row
        // expects 0, for nothing taken.
        done = -1;
        EXPECT_EQ(MessageOf([&] { port.Write("hello", 5, done); }), c.Message) << c.Code;
        EXPECT_EQ(done, c.Done) << c.Message;
        EXPECT_GT(hook.Calls(), 0); // the window's loop ran while the printer was not ready
        if (c.NotReadyWrites > 0) {
            // The opening write, the refused ones and the one that succeeds: with 3 refusals, 1 +
            // 3 + 1 = 5. Rows with -1 are left out, as their number of tries is not fixed.
            EXPECT_EQ(devices.Writes, 1 + c.NotReadyWrites + 1);
        }
        if (c.GiveUpAt != 0) {
            EXPECT_EQ(hook.Calls(), c.GiveUpAt);
        }
        EXPECT_EQ(Drain(), c.Done == 5 ? "hello" : "");
        // Kept for a cancel's message only when the user gave the wait up.
        EXPECT_EQ(port.PrinterState(), c.GiveUpAt != 0 ? "LPT1: The printer is out of paper" : "");
    }
}

} // namespace
