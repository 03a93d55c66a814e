#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "ports/PortFactory.h"
#include "support/GiveUpHook.h"
#include "support/Stage.h"
#include "support/WinTemp.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

// The ports on Windows' own services under Wine: the network port through Windows Sockets to a
// capture printer running natively on 127.0.0.1, the parallel port on Wine's LPT devices.
namespace {

std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(nothing raised)";
}

void WriteAll(IPort& port, const std::string& bytes, int32_t block = 1024) {
    for (size_t at = 0; at < bytes.size();) {
        const int32_t n = std::min<int32_t>(block, static_cast<int32_t>(bytes.size() - at));
        int32_t done = 0;
        port.Write(bytes.data() + at, n, done);
        ASSERT_GT(done, 0);
        at += static_cast<size_t>(done);
    }
}

class Win32Ports : public testing::Test {
protected:
    void SetUp() override {
        if (!FStage.Problem().empty())
            GTEST_FAIL() << FStage.Problem();
    }
    static std::string Name(const TStage::TPrinter& printer) {
        return "IP:127.0.0.1:" + std::to_string(printer.Port);
    }

    TStage FStage;
};

} // namespace

TEST_F(Win32Ports, AFileReachesTheNetworkPrinterUnchanged) {
    const auto printer = FStage.StartPrinter();
    const std::string bytes = PatternBytes(300000);
    auto port = CreatePort(Name(printer));
    WriteAll(*port, bytes);
    FreePort(port);
    ASSERT_EQ(FStage.WaitForJobs(printer, 1), 1u);
    EXPECT_EQ(FStage.Job(printer, 0), bytes);
    EXPECT_EQ(FStage.Connections(printer), 1u);
}

TEST_F(Win32Ports, ARefusedConnectionFailsAtOnceWithOpen5) {
    const auto printer = FStage.StartPrinter();
    FStage.Stop(printer);
    auto port = CreatePort(Name(printer));
    int32_t done = 0;
    EXPECT_EQ(MessageOf([&] { port->Write("x", 1, done); }),
              "Error Open 5 127.0.0.1. " + SysErrorMessage(WSAECONNREFUSED) + " (10061)");
}

// A printer that resets the connection before it took a byte: one reconnection, and the
// whole buffer goes to the second connection.
TEST_F(Win32Ports, AResetBeforeAnyByteGivesOneReconnection) {
    const auto printer = FStage.StartPrinter(0);
    auto port = CreatePort(Name(printer));
    int32_t done = -1;
    port->Write(nullptr, 0, done); // connects
    EXPECT_EQ(done, 0);
    ASSERT_EQ(FStage.WaitForJobs(printer, 1), 1u) << "the first connection was reset";
    const std::string bytes = PatternBytes(4096);
    port->Write(bytes.data(), static_cast<int32_t>(bytes.size()), done);
    EXPECT_EQ(done, 4096);
    FreePort(port);
    ASSERT_EQ(FStage.WaitForJobs(printer, 2), 2u);
    EXPECT_EQ(FStage.Job(printer, 0), "");
    EXPECT_EQ(FStage.Job(printer, 1), bytes);
    EXPECT_EQ(FStage.Connections(printer), 2u);
}

// The reset's code reaches the message when the reconnection itself fails: no third attempt.
TEST_F(Win32Ports, AResetWhoseReconnectionIsRefusedRaisesTheRefusal) {
    const auto printer = FStage.StartPrinter(0);
    auto port = CreatePort(Name(printer));
    int32_t done = 0;
    port->Write(nullptr, 0, done);
    ASSERT_EQ(FStage.WaitForJobs(printer, 1), 1u);
    FStage.Stop(printer);
    // The port gathers what it is given; the flush makes the send that meets the reset.
    EXPECT_EQ(MessageOf([&] {
                  port->Write("abc", 3, done);
                  port->Flush();
              }),
              "Error Open 5 127.0.0.1. " + SysErrorMessage(WSAECONNREFUSED) + " (10061)");
    EXPECT_EQ(FStage.Connections(printer), 1u);
}

// A printer that resets the connection in the middle of a job: the job fails with the reset,
// at a write or at the delivery check of Close, never as delivered. Of a job that the socket
// buffers hold whole, every byte is taken before the printer resets: the reset arrives while
// Close waits for delivery, where Wine reports it as the printer's orderly end. Each size runs
// a few times, as where the reset lands depends on how far the printer had read.
TEST_F(Win32Ports, AResetInTheMiddleOfAJobFailsIt) {
    const std::string reset = SysErrorMessage(WSAECONNRESET) + " (10054)";
    for (const size_t size : {120000u, 300000u}) {
        for (int run = 0; run < 3; ++run) {
            const auto printer = FStage.StartPrinter(100000);
            auto port = CreatePort(Name(printer));
            const std::string bytes = PatternBytes(size);
            const std::string outcome = MessageOf([&] {
                WriteAll(*port, bytes);
                port->Close();
            });
            EXPECT_TRUE(outcome == "Error Write 127.0.0.1. " + reset ||
                        outcome == "Error Close 127.0.0.1. " + reset)
                << size << " bytes, run " << run << ": " << outcome;
            // As a job ends after a failure: what is still gathered is dropped, not sent again.
            AbortPort(port);
        }
    }
}

// A printer that resets the connection only once our end of stream is out: while Close waits,
// a paused printer is let read on; it resets after part of the job, behind our end of stream.
TEST_F(Win32Ports, AResetAfterOurEndOfStreamFailsTheJob) {
    for (int run = 0; run < 3; ++run) {
        const auto printer = FStage.StartPrinter(50000);
        FStage.Pause(printer, true);
        bool closing = false;
        bool resumed = false;
        TGiveUpHook hook(0, [&] {
            if (closing && !resumed) {
                resumed = true;
                FStage.Pause(printer, false);
            }
        });
        auto port = CreatePort(Name(printer));
        const std::string outcome = MessageOf([&] {
            WriteAll(*port, PatternBytes(60000));
            closing = true;
            port->Close();
        });
        EXPECT_TRUE(resumed);
        EXPECT_EQ(outcome, "Error Close 127.0.0.1. " + SysErrorMessage(WSAECONNRESET) + " (10054)")
            << "run " << run;
        AbortPort(port);
    }
}

TEST_F(Win32Ports, AFileReachesLpt1Unchanged) {
    FStage.MapDevice("lpt1", "fifo");
    const std::string bytes = PatternBytes(100000);
    auto port = CreatePort("LPT1");
    WriteAll(*port, bytes);
    FreePort(port);
    EXPECT_EQ(FStage.DeviceBytes("lpt1", bytes.size(), 10000), bytes);
}

// Wine's LPT devices that lead to a FIFO or a file take no communication time-outs: a Read
// then reads nothing, and a Write still writes.
TEST_F(Win32Ports, WithoutTimeOutsReadReadsNothingAndWriteStillWrites) {
    FStage.MapDevice("lpt2", "file");
    auto port = CreatePort("lpt2");
    char buffer[16];
    int32_t done = -1;
    port->Read(buffer, sizeof buffer, done);
    EXPECT_EQ(done, 0);
    port->Write("data", 4, done);
    EXPECT_EQ(done, 4);
    FreePort(port);
    EXPECT_EQ(FStage.DeviceBytes("lpt2"), "data");
}

TEST_F(Win32Ports, DeviceFailuresNameTheDeviceAndTheSystemsText) {
    FStage.MapDevice("lpt1", "missing");
    auto missing = CreatePort("LPT1");
    int32_t done = 0;
    const std::string message = MessageOf([&] { missing->Write("x", 1, done); });
    EXPECT_TRUE(message == "Error open LPT1. " + SysErrorMessage(ERROR_FILE_NOT_FOUND) ||
                message == "Error open LPT1. " + SysErrorMessage(ERROR_PATH_NOT_FOUND))
        << message;

    FStage.MapDevice("lpt1", "file");
    auto first = CreatePort("LPT1");
    auto second = CreatePort("LPT1");
    first->Write("a", 1, done);
    EXPECT_EQ(MessageOf([&] { second->Write("b", 1, done); }),
              "Error open LPT1. " + SysErrorMessage(ERROR_SHARING_VIOLATION));
}
