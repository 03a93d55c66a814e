#include "CapturePrinter.h"
#include "LoopbackPeer.h"
#include "platform/ErrorCodes.h"
#include "ports/IPPort.h"
#include "support/MessageOf.h"
#include "support/PortWrites.h"
#include "support/ScriptedSockets.h"
#include "support/SilentListener.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

void WriteAllAndClose(TIPPort& port, const std::string& bytes) {
    WriteAll(port, bytes);
    port.Close();
}

TSockAddrIn Ipv6Loopback() {
    TSockAddrIn address;
    address.Family = AF_INET6_FAMILY;
    address.Address6[15] = 1;
    return address;
}

TSockAddrIn Ipv4Loopback() {
    TSockAddrIn address;
    address.Family = AF_INET_FAMILY;
    address.Address = htonl(INADDR_LOOPBACK);
    return address;
}

TEST(IPPortName, HostNameAndIpv6AddressReachThePrinter) {
    const struct {
        bool Ipv6;
        const char* Host;
    } cases[] = {{false, "localhost"}, {true, "[::1]"}};
    for (const auto& c : cases) {
        TCaptureOptions options;
        options.Ipv6 = c.Ipv6;
        std::unique_ptr<TCapturePrinter> printer;
        try {
            printer = std::make_unique<TCapturePrinter>(options);
        } catch (const std::runtime_error&) {
            GTEST_SKIP() << "this machine has no IPv6 loopback address";
        }
        const std::string bytes = PatternBytes(70000);
        TIPPort port(c.Host + (":" + std::to_string(printer->Port())));
        WriteAllAndClose(port, bytes);
        ASSERT_TRUE(printer->WaitForJobs(1)) << c.Host;
        EXPECT_TRUE(printer->Job(0) == bytes) << c.Host;
    }
}

TEST(IPPortName, FirstAddressThatConnectsCarriesTheJob) {
    TCapturePrinter printer; // 127.0.0.1 only: the name's IPv6 address refuses
    TScriptedSockets sockets;
    sockets.LookupAnswer = {Ipv6Loopback(), Ipv4Loopback()};
    TIPPort port("localhost:" + std::to_string(printer.Port()));
    WriteAllAndClose(port, "hello");
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Job(0), "hello");
    ASSERT_EQ(sockets.ConnectedTo.size(), 2u);
    EXPECT_EQ(sockets.ConnectedTo[0].Family, AF_INET6_FAMILY);
    EXPECT_EQ(sockets.ConnectedTo[1].Family, AF_INET_FAMILY);
    EXPECT_EQ(sockets.ConnectedTo[1].Port, htons(printer.Port()));

    // When none connects, the last address's failure tells why.
    TIPPort nowhere("localhost:" + std::to_string(ClosedPort()));
    int32_t done = 0;
    EXPECT_EQ(MessageOf([&] { nowhere.Write("x", 1, done); }),
              "Error Open 5 localhost. Connection refused (10061)");
    EXPECT_EQ(sockets.ConnectedTo.size(), 4u);
}

TEST(IPPortName, SilentAddressesShareOneBoundForTheWholeConnect) {
    using std::chrono::milliseconds;
    TSilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    TScriptedSockets sockets;
    sockets.LookupAnswer.assign(4, Ipv4Loopback());
    const milliseconds whole(400);
    TIPPort port("printer.example:" + std::to_string(silent.Port()), whole);
    int32_t done = -1;
    EXPECT_EQ(MessageOf([&] { port.Write("x", 1, done); }),
              "Error Open 1 printer.example. Connection timed out (10060)");
    EXPECT_FALSE(port.Connected());
    // Every address had its turn, and all the turns together stayed within the one bound.
    ASSERT_EQ(sockets.Connects, 4);
    milliseconds given(0);
    for (const milliseconds limit : sockets.ConnectLimits)
        given += limit;
    EXPECT_LE(given, whole);
    EXPECT_LE(sockets.ConnectLimits.front(), whole / 4);
}

TEST(IPPortName, AddressThatCannotBeFoundIsAnOpenErrorWithTheResolversReason) {
    int32_t done = 0;
    // An IPv6 address is converted, never looked up: a malformed one fails at once.
    TIPPort malformed("[::g]:9100");
    EXPECT_EQ(MessageOf([&] { malformed.Write("x", 1, done); }),
              "Error Open ::g. Name or service not known (11001)");
    // A name is looked up; the resolver's failures, made here without asking a name server.
    // A blank at either end of a name is looked up as typed, and the message says it is there.
    const struct {
        const char* Name;
        int Code;
        const char* Message;
    } cases[] = {
        {"printer.invalid", WSAHOST_NOT_FOUND,
         "Error Open printer.invalid. Name or service not known (11001)"},
        {"printer.invalid", WSATRY_AGAIN,
         "Error Open printer.invalid. Temporary failure in name resolution (11002)"},
        {" 127.0.0.1", WSAHOST_NOT_FOUND,
         "Error Open  127.0.0.1. Name or service not known (11001); the address begins with a "
         "blank"},
        {"printer.invalid\t:9100", WSAHOST_NOT_FOUND,
         "Error Open printer.invalid\t. Name or service not known (11001); the address ends with "
         "a blank"},
    };
    for (const auto& c : cases) {
        TScriptedSockets sockets;
        sockets.FailLookupWith = c.Code;
        TIPPort port(c.Name);
        EXPECT_EQ(MessageOf([&] { port.Write("x", 1, done); }), c.Message);
        EXPECT_EQ(sockets.Sockets, 0);
        EXPECT_FALSE(port.Connected());
    }
}

TEST(IPPortName, LookUpGivenUpLeavesThePortUnconnectedAndTheNextWriteLooksUpAgain) {
    TCapturePrinter printer;
    TScriptedSockets sockets;
    sockets.FailLookupWith = WSAEINTR;
    TIPPort port("localhost:" + std::to_string(printer.Port()));
    int32_t done = -1;
    EXPECT_EQ(MessageOf([&] { port.Write("abc", 3, done); }), "(nothing raised)");
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(sockets.Sockets, 0);
    WriteAllAndClose(port, "abc");
    EXPECT_EQ(sockets.Lookups, 2);
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Job(0), "abc");
}

} // namespace
