#include "CapturePrinter.h"
#include "LoopbackPeer.h"
#include "SentJobs.h"
#include "platform/ErrorCodes.h"
#include "ports/Delivery.h"
#include "ports/IPPort.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"
#include "support/ScriptedSockets.h"
#include "support/TestBytes.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// The delivery cases whose printer is played by hand on a bare loopback socket (what the
// capture printer does not do: keep a connection open after the job, reset after reading it
// all). POSIX sockets: Linux only.
namespace {

TEST(IPPortDelivery, PrinterThatKeepsTheConnectionOpenHasTheJobAfterAQuietTime) {
    TLoopbackListener listener;
    const std::string bytes = PatternBytes(200000);
    std::string received;
    std::atomic<bool> closed{false};
    std::thread printer([&] {
        const int fd = listener.Accept();
        received = ReadToEnd(fd);
        ::send(fd, "@PJL USTATUS JOB\r\n", 18, MSG_NOSIGNAL); // read back and dropped
        for (int i = 0; i < 2000 && !closed; ++i) // it ends its side only when the job is done
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(fd);
    });
    TGiveUpHook hook(0);
    TIPPort port(Loopback(listener.Port()));
    EXPECT_EQ(SendAndClose(port, bytes), "(nothing raised)");
    closed = true;
    printer.join();
    EXPECT_TRUE(received == bytes);
    EXPECT_GT(hook.Calls(), 0); // the window was served while the port waited
}

TEST(IPPortDelivery, PrinterThatResetsAfterReadingTheWholeJobFailsTheClose) {
    TLoopbackListener listener;
    const std::string bytes = PatternBytes(20000);
    std::thread printer([&] {
        const int fd = listener.Accept();
        ReadToEnd(fd); // up to our end of stream, so the reset comes while Close waits
        // A moment later, as a printer that rejects the job once it has looked at it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd);
    });
    TIPPort port(Loopback(listener.Port()));
    EXPECT_EQ(SendAndClose(port, bytes), "Error Close 127.0.0.1. Connection reset by peer (10054)");
    printer.join();
}

TEST(IPPortDelivery, WithoutACountOfUnacknowledgedBytesOnlyThePrintersCleanEndIsDelivery) {
    TDeliveryTimes times;
    times.Stall = std::chrono::milliseconds(300);
    times.Quiet = std::chrono::milliseconds(10);
    times.ResetGrace = std::chrono::milliseconds(100);
    const struct {
        bool PrinterEnds;
        int Expected;
    } cases[] = {{true, 0}, {false, WSAETIMEDOUT}};
    for (const auto& c : cases) {
        TLoopbackListener listener;
        const std::string bytes = PatternBytes(100000);
        std::atomic<bool> done{false};
        std::thread printer([&] {
            const int fd = listener.Accept();
            const std::string received = ReadToEnd(fd);
            EXPECT_TRUE(received == bytes);
            for (int i = 0; i < 2000 && !done && !c.PrinterEnds; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(fd);
        });
        TScriptedSockets sockets;
        sockets.OutqUnknown = true;
        TSentConnection connection(listener.Port(), bytes);
        EXPECT_EQ(AwaitDelivery(sockets, connection.Socket(), times), c.Expected) << c.PrinterEnds;
        done = true;
        printer.join();
    }
}

TEST(IPPortDelivery, UnspecifiedAddressIsRefusedWithoutConnecting) {
    TLoopbackListener listener; // would be reached: the unspecified address means this machine
    const std::string number = std::to_string(listener.Port());
    const struct {
        std::string Name, Address;
    } cases[] = {{"0.0.0.0:" + number, "0.0.0.0"},
                 {"0:" + number, "0"},
                 {"[::]:" + number, "::"},
                 {"[::ffff:0.0.0.0]:" + number, "::ffff:0.0.0.0"}};
    for (const auto& [name, address] : cases) {
        TIPPort port(name);
        int32_t done = 0;
        EXPECT_EQ(MessageOf([&] { port.Write("x", 1, done); }),
                  "Error Open 1 " + address + ". Cannot assign requested address (10049)");
        EXPECT_FALSE(port.Connected());
        EXPECT_EQ(listener.Accept(0), -1) << address; // nothing in its queue
    }
}

// A printer that takes nothing (out of paper, for minutes perhaps) is asked for its count less
// and less often, up to once a slice, not once a millisecond.
TEST(IPPortDelivery, PrinterThatTakesNothingIsAskedLessAndLessOften) {
    TCaptureOptions options;
    options.Paused = true;
    TCapturePrinter printer(options);
    TDeliveryTimes times;
    times.Stall = std::chrono::milliseconds(500);
    TSentConnection connection(printer.Port(), PatternBytes(64 << 20));
    ASSERT_TRUE(printer.WaitForConnections(1));
    TScriptedSockets sockets;
    EXPECT_EQ(AwaitDelivery(sockets, connection.Socket(), times), WSAETIMEDOUT);
    // About 60 looks in the half second; once a millisecond would be 500.
    EXPECT_LT(sockets.OutqCalls, 150);
}

// A printer that ends its side without reading, some time after it took the connection, and
// closes a moment later, resetting it for the bytes it never read. Watched for longer than it
// takes, its end is seen before ours goes out and its reset fails the wait; watched for less,
// our end of stream reaches it first, and once both ends are closed the reset is never seen.
TEST(IPPortDelivery, EarlyEndIsCaughtWhileItIsWatchedForAndOnlyThen) {
    const struct {
        std::chrono::milliseconds EarlyEnd;
        int Expected;
    } cases[] = {{std::chrono::milliseconds(3000), WSAECONNRESET},
                 {std::chrono::milliseconds(0), 0}};
    for (const auto& c : cases) {
        TLoopbackListener listener;
        std::thread printer([&] {
            const int fd = listener.Accept();
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the printer's own pace
            ::shutdown(fd, SHUT_WR);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::close(fd);
        });
        TDeliveryTimes times;
        times.EarlyEnd = c.EarlyEnd;
        times.Stall = std::chrono::milliseconds(5000);
        times.ResetGrace = std::chrono::milliseconds(1000);
        TSentConnection connection(listener.Port(), "abc");
        EXPECT_EQ(AwaitDelivery(SocketApi(), connection.Socket(), times), c.Expected)
            << c.EarlyEnd.count() << " ms";
        printer.join();
    }
}

} // namespace
