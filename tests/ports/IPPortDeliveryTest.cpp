#include "CapturePrinter.h"
#include "LoopbackPeer.h"
#include "platform/ErrorCodes.h"
#include "ports/Delivery.h"
#include "ports/IPPort.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"
#include "support/ScriptedSockets.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Sends bytes as the file job does (1024-byte blocks, each offered until taken), then closes;
// the port's error, or "(nothing raised)". After an error the port is aborted, as the print
// run does.
std::string SendAndClose(TIPPort& port, const std::string& bytes) {
    std::string outcome = MessageOf([&] {
        for (size_t at = 0; at < bytes.size();) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(1024, bytes.size() - at));
            int32_t done = 0;
            port.Write(bytes.data() + at, n, done);
            at += static_cast<size_t>(done);
        }
        port.Close();
    });
    port.Abort();
    return outcome;
}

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

// A connection of the real socket layer to a printer, with the job sent as far as it goes
// before the printer stops taking bytes; for the delivery wait alone, with bounds a test can
// wait out.
class TSentConnection {
public:
    TSentConnection(uint16_t port, const std::string& bytes) {
        TSockAddrIn address;
        address.Family = AF_INET_FAMILY;
        address.Address = InetAddr("127.0.0.1");
        address.Port = HostToNetShort(port);
        FSocket = SocketApi().Socket(AF_INET_FAMILY, SOCK_STREAM_TYPE, 0);
        if (SocketApi().Connect(FSocket, address, ConnectTimeLimit) != 0)
            return;
        TGiveUpHook blocked(20); // a printer that stops taking bytes blocks the send
        for (size_t at = 0; at < bytes.size();) {
            const int sent = SocketApi().Send(FSocket, bytes.data() + at,
                                              static_cast<int32_t>(bytes.size() - at), 0);
            if (sent <= 0)
                break;
            at += static_cast<size_t>(sent);
        }
    }
    TSentConnection(const TSentConnection&) = delete;
    TSentConnection& operator=(const TSentConnection&) = delete;
    ~TSentConnection() { SocketApi().CloseSocket(FSocket); }

    TSocket Socket() const { return FSocket; }

private:
    TSocket FSocket = INVALID_SOCKET;
};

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

} // namespace
