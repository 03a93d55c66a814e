/*
 * Checks the basic contract of TIPPort: parsing its name, connecting at the first Write or Read,
 * passing bytes both ways, and the error text of each operation that can fail. Write only gathers
 * small amounts, so a test that wants a send failure writes first and then calls Flush or Close,
 * where the error appears. TScriptedSockets counts socket calls and forces failures, and the
 * loopback peers supply real resets and replies. The last tests fix the reconnect rule: a reset
 * leads to one new connection only while the old one has taken no byte.
 */
#include "ports/IPPort.h"
#include "CapturePrinter.h"
#include "LoopbackPeer.h"
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "support/MessageOf.h"
#include "support/PortWrites.h"
#include "support/ScriptedSockets.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(IPPort, NameGivesAddressAndPort) {
    using enum THostKind;
    const struct {
        const char* Name;
        const char* Address;
        int32_t Port;
        THostKind Kind;
    } cases[] = {{"192.0.2.10", "192.0.2.10", 9100, Ipv4},
                 {"192.0.2.10:800", "192.0.2.10", 800, Ipv4},
                 {"192.0.2.10:$FF", "192.0.2.10", 255, Ipv4},
                 {"0", "0", 9100, Ipv4},
                 {"255.255.255.255:1", "255.255.255.255", 1, Ipv4},
                 {"192.0.2.10:65535", "192.0.2.10", 65535, Ipv4},
                 {"localhost", "localhost", 9100, Name},
                 {"printer.example:631", "printer.example", 631, Name},
                 {"192.0.2.300:9", "192.0.2.300", 9, Name},
                 {"::1", "::1", 9100, Ipv6},
                 {"2001:db8::10", "2001:db8::10", 9100, Ipv6},
                 {"fe80::1%eth0", "fe80::1%eth0", 9100, Ipv6},
                 {"[::1]", "::1", 9100, Ipv6},
                 {"[2001:db8::10]:800", "2001:db8::10", 800, Ipv6},
                 {"[::1]7", "[::1]7", 9100, Ipv6}};
    for (const auto& c : cases) {
        TIPPort port(c.Name);
        EXPECT_EQ(port.Address(), c.Address) << c.Name;
        EXPECT_EQ(port.PortNumber(), c.Port) << c.Name;
        EXPECT_EQ(port.HostKind(), c.Kind) << c.Name;
        EXPECT_FALSE(port.Connected());
    }
}

// The text is split at the first colon, which is why "80:1" is reported as one bad number. Range
// is checked on the full value: cut to 16 bits, 75535 would become 75535 - 65536 = 9999 and the
// job would go to another port. "$10000" is 65536, one past the end, and the message quotes it as
// it was written.
TEST(IPPort, MalformedPortTextOrAPortOutOfRangeIsAConversionError) {
    const struct {
        const char* Name;
        const char* Message;
    } cases[] = {{"192.0.2.10:abc", "'abc' is not a valid integer value"},
                 {"192.0.2.10:", "'' is not a valid integer value"},
                 {"192.0.2.10:80:1", "'80:1' is not a valid integer value"},
                 {"printer.example:", "'' is not a valid integer value"},
                 {"[::1]:abc", "'abc' is not a valid integer value"},
                 {"[::1]:", "'' is not a valid integer value"},
                 {"127.0.0.1:75535", "'75535' is not a valid port number (1 to 65535)"},
                 {"192.0.2.10:65536", "'65536' is not a valid port number (1 to 65535)"},
                 {"192.0.2.10:0", "'0' is not a valid port number (1 to 65535)"},
                 {"printer.example:-1", "'-1' is not a valid port number (1 to 65535)"},
                 {"[::1]:$10000", "'$10000' is not a valid port number (1 to 65535)"}};
    TScriptedSockets sockets;
    for (const auto& c : cases) {
        // The constructor runs twice for each name, once to check the exception's type and once
        // for its text.
        EXPECT_THROW(TIPPort{c.Name}, EConvertError);
        EXPECT_EQ(MessageOf([&] { TIPPort port(c.Name); }), c.Message);
    }
    EXPECT_EQ(sockets.Sockets, 0);
    EXPECT_EQ(sockets.Closes, 0);
}

// The address is checked before the port text, so ":abc" reports the missing address and not a
// conversion error. Brackets with nothing between them count as missing too.
TEST(IPPort, MissingAddressIsAPortErrorThatSaysSo) {
    TScriptedSockets sockets;
    for (const char* name : {"", ":7", ":abc", "[]", "[]:9100"}) {
        EXPECT_THROW(TIPPort{name}, EPortError) << name;
        EXPECT_EQ(MessageOf([&] { TIPPort port(name); }),
                  "The network printer's address is missing")
            << name;
    }
    EXPECT_EQ(sockets.Sockets, 0);
}

TEST(IPPort, ConstructionAndReleaseTouchNoNetwork) {
    TScriptedSockets sockets;
    {
        TIPPort port("192.0.2.10");
        // Close on a port that never connected must do nothing. The counts are read after the
        // inner scope so that they cover the destructor as well.
        port.Close();
    }
    EXPECT_EQ(sockets.Sockets, 0);
    EXPECT_EQ(sockets.Connects, 0);
}

// The second write is 100000 - 1024 = 98976 bytes, more than the 64 KiB the port gathers, so the
// job has to be sent in several pieces and still arrive in order as one.
TEST(IPPort, WritesReachThePrinter) {
    TCapturePrinter printer;
    const std::string bytes = PatternBytes(100000);
    {
        TIPPort port(Loopback(printer.Port()));
        WriteAll(port, bytes.substr(0, 1024));
        WriteAll(port, bytes.substr(1024));
        port.Close();
    }
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Jobs().at(0), bytes);
}

// An empty write still opens the connection, and other tests here rely on that to connect without
// sending. The printer then sees a connection that ends with no bytes, which it counts as an empty
// job.
TEST(IPPort, WriteOfNothingConnectsAndSendsNothing) {
    TCapturePrinter printer;
    TScriptedSockets sockets;
    TIPPort port(Loopback(printer.Port()));
    // Any value but 0 would do here; it proves that Write sets the count even when there is
    // nothing to take.
    int32_t done = 7;
    port.Write("", 0, done);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(sockets.Sends, 0);
    port.Close();
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Jobs().at(0), "");
}

TEST(IPPort, ReadNeverWaitsAndTakesAtMostWhatIsPendingAndAsked) {
    TLoopbackListener listener; // a peer that answers, so there is something to read
    TIPPort port(Loopback(listener.Port()));
    char buffer[16] = {};
    int32_t done = -1;
    port.Read(buffer, sizeof buffer, done); // connects, nothing pending yet
    EXPECT_EQ(done, 0);
    const int peer = listener.Accept();
    ASSERT_EQ(::send(peer, "status", 6, 0), 6);
    for (int i = 0; i < 200; ++i) { // bounded wait for the bytes to arrive
        // Asking for zero bytes must return zero and consume nothing, even when the status has
        // already arrived.
        port.Read(buffer, 0, done);
        EXPECT_EQ(done, 0);
        // Four of the six bytes are asked for, so "stat" is taken and "us" stays pending for the
        // larger read after the loop. The loop gives up after about 200 * 5 ms = 1 s.
        port.Read(buffer, 4, done);
        if (done > 0)
            break;
        ::usleep(5000);
    }
    EXPECT_EQ(std::string(buffer, 4), "stat");
    port.Read(buffer, sizeof buffer, done);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(done)), "us");
    ::close(peer); // nothing was written: a printer that ends its side first took everything
    port.Close();
}

// A refusal has its own step number, 5; other connect failures, such as a timeout, give "Open 1".
// It is not retried, and each socket made for the try is closed again.
TEST(IPPort, RefusedConnectionIsOpen5) {
    TScriptedSockets sockets;
    TIPPort port(Loopback(ClosedPort()));
    int32_t done = 0;
    EXPECT_EQ(MessageOf([&] { port.Write("x", 1, done); }),
              "Error Open 5 127.0.0.1. Connection refused (10061)");
    EXPECT_EQ(sockets.Connects, 1);
    EXPECT_EQ(sockets.Closes, sockets.Sockets);
}

// Whatever ended the connect, given up included, its socket is closed before the next try.
TEST(IPPort, FailedConnectClosesItsSocket) {
    for (const int code : {WSAECONNREFUSED, WSAETIMEDOUT, WSAEHOSTUNREACH, WSAEINTR}) {
        TScriptedSockets sockets;
        sockets.FailConnectWith = code;
        TIPPort port("192.0.2.10");
        int32_t done = 0;
        // The message differs with the code, so it is dropped here; MessageOf only keeps an
        // exception from ending the loop.
        MessageOf([&] { port.Write("x", 1, done); });
        EXPECT_FALSE(port.Connected()) << code;
        EXPECT_EQ(sockets.Sockets, 1) << code;
        EXPECT_EQ(sockets.Closes, 1) << code;
    }
}

TEST(IPPort, OtherFailuresNameTheirOperationAndTheAddressWithoutPort) {
    int32_t done = 0;
    char buffer[4];
    {
        TScriptedSockets sockets;
        // The message must give the address alone, without the ":800" of the port's name.
        sockets.FailConnectWith = 10060;
        TIPPort port("192.0.2.10:800");
        EXPECT_EQ(MessageOf([&] { port.Write("x", 1, done); }),
                  "Error Open 1 192.0.2.10. Connection timed out (10060)");
        EXPECT_EQ(sockets.Connects, 1);
    }
    {
        TScriptedSockets sockets;
        sockets.FailSocketWith = 10024;
        TIPPort port("192.0.2.10");
        EXPECT_EQ(MessageOf([&] { port.Write("x", 1, done); }),
                  "Error Open 4 192.0.2.10. Too many open files (10024)");
        EXPECT_FALSE(port.Connected());
    }
    TCapturePrinter printer;
    {
        TScriptedSockets sockets;
        // Read first asks how many bytes are pending, and a failure of that question is "Read 1".
        // A failed receive is "Read 2", tested separately below.
        sockets.FailIoctlWith = 10022;
        TIPPort port(Loopback(printer.Port()));
        EXPECT_EQ(MessageOf([&] { port.Read(buffer, 4, done); }),
                  "Error Read 1 127.0.0.1. Invalid argument (10022)");
        EXPECT_TRUE(port.Connected()); // the socket stays as it was
        sockets.FailSendWith = {10053};
        // This write raises nothing, because the byte is only gathered. The armed failure is met
        // by the Flush that sends it, and since 10053 is not a reset, no reconnect is tried.
        port.Write("x", 1, done);
        EXPECT_EQ(MessageOf([&] { port.Flush(); }),
                  "Error Write 127.0.0.1. Software caused connection abort (10053)");
        EXPECT_TRUE(port.Connected());
        // Even when closing the socket fails, the port must count as unconnected afterwards, or it
        // would go on using a handle it has given up.
        sockets.FailCloseWith = 10038;
        EXPECT_EQ(MessageOf([&] { port.Close(); }),
                  "Error Close 127.0.0.1. Socket operation on non-socket (10038)");
        EXPECT_FALSE(port.Connected());
    }
}

// The peer's bytes take a moment to arrive, so Read is repeated until it gets as far as a receive.
// Reads before that find nothing pending and return without an error.
TEST(IPPort, ReceiveThatFailsOnceBytesArePendingIsRead2) {
    TLoopbackListener listener; // a peer that answers, so there is something to receive
    TScriptedSockets sockets;
    TIPPort port(Loopback(listener.Port()));
    char buffer[4];
    int32_t done = 0;
    port.Read(buffer, sizeof buffer, done); // connects
    const int peer = listener.Accept();
    ASSERT_EQ(::send(peer, "status", 6, 0), 6);
    // Armed until the bytes have arrived: no receive is tried while nothing is pending.
    sockets.FailRecvWith = WSAECONNRESET;
    std::string message = "(nothing raised)";
    for (int i = 0; i < 200 && message == "(nothing raised)"; ++i) { // bounded wait
        message = MessageOf([&] { port.Read(buffer, sizeof buffer, done); });
        if (message == "(nothing raised)")
            ::usleep(5000);
    }
    EXPECT_EQ(message, "Error Read 2 127.0.0.1. Connection reset by peer (10054)");
    EXPECT_TRUE(port.Connected()); // the socket stays as it was
    ::close(peer);
    port.Abort();
}

// The reset has to be in place before anything is sent, hence the empty write to connect and the
// wait for the fault. The 5000 bytes fit the gathering, so the first send happens in Close, which
// meets the reset, connects again and sends them all. The printer therefore records an empty job
// and then the complete one.
TEST(IPPort, ResetBeforeTheConnectionTookAByteReconnectsOnceWithTheWholeBuffer) {
    TCaptureOptions options;
    options.ResetFirstAfter = 0;
    TCapturePrinter printer(options);
    TScriptedSockets sockets;
    const std::string bytes = PatternBytes(5000, 2);
    TIPPort port(Loopback(printer.Port()));
    WriteAll(port, ""); // connected, nothing sent
    ASSERT_TRUE(printer.WaitForFaultEnds(1));
    // Gathered in five writes: all of them go on the new connection.
    for (size_t at = 0; at < bytes.size(); at += 1000)
        WriteAll(port, bytes.substr(at, 1000));
    port.Close();
    ASSERT_TRUE(printer.WaitForJobs(2));
    EXPECT_EQ(sockets.Connects, 2);
    EXPECT_EQ(printer.Jobs().at(0), "");
    EXPECT_EQ(printer.Jobs().at(1), bytes);
}

// Bytes the first connection took may have reached the printer: sending the buffer again on a
// new connection would duplicate them, sending only the rest would leave a gap.
TEST(IPPort, ResetAfterTheConnectionTookBytesFailsTheWriteWithoutReconnecting) {
    TCaptureOptions options;
    options.ResetFirstAfter = 1000;
    TCapturePrinter printer(options);
    TScriptedSockets sockets;
    const std::string first = PatternBytes(1000, 1), second = PatternBytes(5000, 2);
    TIPPort port(Loopback(printer.Port()));
    WriteAll(port, first);
    // Without this flush the first 1000 bytes would still be gathered, the connection would have
    // taken nothing, and the reset would lead to a reconnect.
    ASSERT_TRUE(port.Flush());
    ASSERT_TRUE(printer.WaitForFaultEnds(1));
    WriteAll(port, second);
    EXPECT_EQ(MessageOf([&] { port.Flush(); }),
              "Error Write 127.0.0.1. Connection reset by peer (10054)");
    port.Abort();
    EXPECT_EQ(sockets.Connects, 1);
    // One job holding only the first 1000 bytes shows that nothing was repeated or added on a
    // second connection.
    EXPECT_EQ(printer.Jobs(), std::vector<std::string>{first});
}

// The first scripted reset hits the original send and the second hits the resend. Another reset
// does not earn another connection, so the counts stop at two connects and two sends.
TEST(IPPort, FailedResendIsWriteAfterReconnectWhateverItsCode) {
    TCapturePrinter printer;
    TScriptedSockets sockets;
    sockets.FailSendWith = {10054, 10054};
    TIPPort port(Loopback(printer.Port()));
    WriteAll(port, "abc");
    EXPECT_EQ(MessageOf([&] { port.Flush(); }),
              "Error Write after Reconnect 127.0.0.1. Connection reset by peer (10054)");
    EXPECT_EQ(sockets.Connects, 2);
    EXPECT_EQ(sockets.Sends, 2);
}

TEST(IPPort, ReconnectThatIsRefusedRaisesOpen5) {
    TScriptedSockets sockets;
    TCapturePrinter printer;
    TIPPort port(Loopback(printer.Port()));
    WriteAll(port, ""); // connected, nothing taken yet
    sockets.FailSendWith = {10054};
    // Armed only after the empty write has connected; set earlier, it would fail the first connect
    // and the reconnect would never be reached.
    sockets.FailConnectWith = 10061;
    WriteAll(port, "b");
    // The reset that caused the reconnect is not reported; the caller gets the error of the
    // connect that failed.
    EXPECT_EQ(MessageOf([&] { port.Flush(); }),
              "Error Open 5 127.0.0.1. Connection refused (10061)");
}

// A second thread takes the lock because a lock that its owner may take again would hide the
// mistake if this thread tried it. A lock left held shows up as a test that hangs in join, not as
// a failed check.
TEST(IPPort, LockIsReleasedAfterEveryError) {
    TScriptedSockets sockets;
    sockets.FailConnectWith = 10065;
    TIPPort port("192.0.2.10");
    int32_t done = 0;
    EXPECT_THROW(port.Write("x", 1, done), EPortError);
    std::thread other([&] {
        port.Lock(); // would hang if the failed Write had kept it
        port.Unlock();
    });
    other.join();
}

} // namespace
