#include "CapturePrinter.h"
#include "LoopbackPeer.h"
#include "ports/IPPort.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Offers bytes from at until all are taken or limit rounds have passed; the new position.
size_t WriteRest(TIPPort& port, const std::string& bytes, size_t at, int limit = 100000) {
    for (int round = 0; at < bytes.size() && round < limit; ++round) {
        int32_t done = 0;
        port.Write(bytes.data() + at, static_cast<int32_t>(bytes.size() - at), done);
        at += static_cast<size_t>(done);
    }
    return at;
}

TEST(IPPortWait, ConnectGivenUpLeavesThePortUnconnectedAndTheNextWriteConnects) {
    TCaptureOptions options;
    options.AcceptQueue = 0; // room for one connection that is not accepted...
    options.Accepting = false;
    TCapturePrinter printer(options);
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(printer.Port());
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
    // ...so the printer's queue is full and a connect waits for an answer that never comes.
    TIPPort port(Loopback(printer.Port()));
    int32_t done = -1;
    {
        TGiveUpHook hook(5);
        EXPECT_EQ(MessageOf([&] { port.Write("abc", 3, done); }), "(nothing raised)");
        EXPECT_EQ(hook.Calls(), 5);
    }
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(port.Connected());

    ::close(filler);
    printer.SetAccepting(true);
    ASSERT_TRUE(printer.WaitForJobs(1)); // the filler's empty job; the queue has room again
    const std::string bytes = PatternBytes(3000);
    EXPECT_EQ(WriteRest(port, bytes, 0), bytes.size());
    port.Close();
    ASSERT_TRUE(printer.WaitForJobs(2));
    EXPECT_TRUE(printer.Job(1) == bytes);
}

// A printer that has stopped reading, a job larger than every buffer between, and a port to
// the printer: a Write fills the buffers and then waits.
class StalledPrinterTest : public ::testing::Test {
protected:
    static TCaptureOptions Paused() {
        TCaptureOptions options;
        options.Paused = true;
        return options;
    }

    TCapturePrinter FPrinter{Paused()};
    const std::string FBytes = PatternBytes(32 << 20);
    TIPPort FPort{Loopback(FPrinter.Port())};
};

TEST_F(StalledPrinterTest, WriteGivenUpReturnsWhatWasTakenAndTheJobGoesOnWithoutAGap) {
    size_t at = 0;
    {
        TGiveUpHook hook(3);
        at = WriteRest(FPort, FBytes, 0, 1);
        EXPECT_EQ(hook.Calls(), 3);
        EXPECT_GT(at, 0u); // the buffers took part of it first
        EXPECT_LT(at, FBytes.size());
        // Given up before a byte was taken: nothing taken, nothing raised.
        int zeroRounds = 0;
        for (int i = 0; i < 20 && zeroRounds == 0; ++i) {
            hook.GiveUpAfter(1);
            const size_t before = at;
            EXPECT_EQ(MessageOf([&] { at = WriteRest(FPort, FBytes, at, 1); }), "(nothing raised)");
            zeroRounds += at == before;
        }
        EXPECT_EQ(zeroRounds, 1);
    }
    EXPECT_TRUE(FPort.Connected());
    FPrinter.SetPaused(false);
    EXPECT_EQ(WriteRest(FPort, FBytes, at), FBytes.size());
    FPort.Close();
    ASSERT_TRUE(FPrinter.WaitForJobs(1));
    EXPECT_TRUE(FPrinter.Job(0) == FBytes);
}

TEST_F(StalledPrinterTest, CloseGivenUpIsTheCloseErrorAndReleasesTheConnection) {
    TGiveUpHook hook(2);
    const size_t at = WriteRest(FPort, FBytes, 0, 1);
    hook.GiveUpAfter(4);
    EXPECT_EQ(MessageOf([&] { FPort.Close(); }),
              "Error Close 127.0.0.1. Interrupted system call (10004)");
    EXPECT_FALSE(FPort.Connected());
    FPrinter.SetPaused(false);
    ASSERT_TRUE(FPrinter.WaitForJobs(1));
    const std::string job = FPrinter.Job(0);
    EXPECT_LE(job.size(), at);
    EXPECT_TRUE(job == FBytes.substr(0, job.size()));
}

TEST_F(StalledPrinterTest, AbortNeverWaits) {
    TGiveUpHook hook(2);
    WriteRest(FPort, FBytes, 0, 1);
    hook.GiveUpAfter(0);
    const int callsBefore = hook.Calls();
    FPort.Abort();
    EXPECT_EQ(hook.Calls(), callsBefore);
    EXPECT_FALSE(FPort.Connected());
    FPort.Abort(); // twice is harmless
}

} // namespace
