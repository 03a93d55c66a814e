#include "CapturePrinter.h"
#include "LoopbackName.h"
#include "SentJobs.h"
#include "platform/ErrorCodes.h"
#include "ports/Delivery.h"
#include "ports/IPPort.h"
#include "support/GiveUpHook.h"
#include "support/ScriptedSockets.h"
#include "support/TestBytes.h"

#include <gtest/gtest.h>

// The delivery cases against capture printers, run on Linux and in the Windows stage (where
// the stage server runs the printers beside Wine). The cases whose printer is played by hand
// on a bare socket are in IPPortDeliveryPeerTest.cpp, on Linux only.
namespace {

TEST(IPPortDelivery, PrinterThatEndsTheConnectionBeforeTakingTheJobIsNeverASuccess) {
    const struct {
        TCaptureEnd End;
        size_t After, Size;
    } cases[] = {{TCaptureEnd::Reset, 0, 3},
                 {TCaptureEnd::Close, 0, 3},
                 {TCaptureEnd::Reset, 0, 300000},
                 {TCaptureEnd::Close, 0, 300000},
                 {TCaptureEnd::Reset, 100000, 300000},
                 {TCaptureEnd::Close, 100000, 300000},
                 {TCaptureEnd::Close, 100000, 1 << 20},
                 {TCaptureEnd::EndThenClose, 0, 3},
                 {TCaptureEnd::EndThenClose, 8192, 100000},
                 {TCaptureEnd::EndThenClose, 100000, 300000}};
    for (const auto& c : cases) {
        const char* const how[] = {"", "reset after ", "close after ", "end, close after "};
        const std::string label = how[static_cast<int>(c.End)] + std::to_string(c.After) + " of " +
                                  std::to_string(c.Size);
        const std::string bytes = PatternBytes(c.Size);
        TCaptureOptions options;
        options.EveryConnection = {c.End, c.After};
        TCapturePrinter printer(options);
        TScriptedSockets sockets;
        for (int run = 0; run < 5; ++run) { // the order of events differs from run to run
            TIPPort port(Loopback(printer.Port()));
            const std::string outcome = SendAndClose(port, bytes);
            EXPECT_EQ(outcome.rfind("Error ", 0), 0u) << label << ": " << outcome;
            EXPECT_NE(outcome.find(" 127.0.0.1. "), std::string::npos) << label << ": " << outcome;
        }
        // Whatever reached the printer is the start of the job, on one connection: a reset
        // met before the connection took a byte may have opened a second, which then got the
        // job from its start.
        ASSERT_TRUE(printer.WaitForJobs(static_cast<size_t>(sockets.Connects))) << label;
        for (const std::string& job : printer.Jobs()) {
            EXPECT_LE(job.size(), c.After) << label;
            EXPECT_TRUE(job == bytes.substr(0, job.size())) << label;
        }
    }
}

TEST(IPPortDelivery, ResetAfterPartOfAJobLeavesOnePrefixAtThePrinter) {
    TCaptureOptions options;
    options.EveryConnection = {TCaptureEnd::Reset, 100000};
    TCapturePrinter printer(options);
    TScriptedSockets sockets;
    const std::string bytes = PatternBytes(300000);
    TIPPort port(Loopback(printer.Port()));
    const std::string outcome = SendAndClose(port, bytes);
    EXPECT_TRUE(outcome == "Error Write 127.0.0.1. Connection reset by peer (10054)" ||
                outcome == "Error Close 127.0.0.1. Connection reset by peer (10054)")
        << outcome;
    EXPECT_EQ(sockets.Connects, 1);
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.JobCount(), 1u);
    EXPECT_TRUE(printer.Job(0) == bytes.substr(0, 100000));
}

TEST(IPPortDelivery, PrinterThatEndsItsSideAtOnceAndReadsOnGetsTheWholeJob) {
    TCaptureOptions options;
    options.EndAtOnce = true;
    options.SlowReadMs = 1; // slower than the sender: bytes stay unacknowledged after its end
    options.SlowReadBytes = 2048;
    TCapturePrinter printer(options);
    const std::string bytes = PatternBytes(2 << 20);
    TIPPort port(Loopback(printer.Port()));
    EXPECT_EQ(SendAndClose(port, bytes), "(nothing raised)");
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_TRUE(printer.Job(0) == bytes);
}

TEST(IPPortDelivery, DeliveryWaitEndsAtItsStallBoundWhileBytesStayUnacknowledged) {
    // Paused from the start, the printer's kernel takes what fits its buffer and then nothing.
    TCaptureOptions options;
    options.Paused = true;
    TCapturePrinter printer(options);
    TDeliveryTimes times;
    times.Stall = std::chrono::milliseconds(300);
    times.Quiet = std::chrono::milliseconds(100); // shorter than the stall bound on purpose
    TSentConnection connection(printer.Port(), PatternBytes(64 << 20));
    ASSERT_TRUE(printer.WaitForConnections(1));
    TGiveUpHook guard(3000); // the test's own bound, should the stall bound fail
    EXPECT_EQ(AwaitDelivery(SocketApi(), connection.Socket(), times), WSAETIMEDOUT);
    EXPECT_LT(guard.Calls(), 3000);
}

// The count of unacknowledged bytes can itself report the connection's end: a reset it reports
// is the reset, never a system that cannot count (which would leave the job to the printer's
// clean end and could pass it as delivered).
TEST(IPPortDelivery, AResetTheCountReportsFailsTheWait) {
    TCaptureOptions options;
    options.Paused = true;
    TCapturePrinter printer(options);
    TDeliveryTimes times;
    times.Stall = std::chrono::seconds(5);
    TSentConnection connection(printer.Port(), PatternBytes(1 << 20));
    ASSERT_TRUE(printer.WaitForConnections(1));
    TScriptedSockets sockets;
    sockets.FailOutqWith = WSAECONNRESET;
    EXPECT_EQ(AwaitDelivery(sockets, connection.Socket(), times), WSAECONNRESET);
}

} // namespace
