// The network port gathers what Write takes and sends it in pieces of up to 64 KiB: every byte
// still goes out before the port waits, a failure while sending is a failed send, and the
// reconnect rule holds for gathered bytes.
#include "CapturePrinter.h"
#include "LoopbackPeer.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "ports/IPPort.h"
#include "support/MessageOf.h"
#include "support/PortWrites.h"
#include "support/ScriptedSockets.h"
#include "support/TestBytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Reads what has arrived at fd until want bytes did, waiting at most limitMs for each piece.
std::string ReadAtLeast(int fd, size_t want, int limitMs = 5000) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0)
            break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
}

TEST(IPPortGather, BlocksGoOutInSendsOf64KiBAndTheRestAtClose) {
    TCapturePrinter printer;
    TScriptedSockets sockets;
    const std::string bytes = PatternBytes(size_t{100} * 1024);
    TIPPort port(Loopback(printer.Port()));
    for (size_t at = 0; at < bytes.size(); at += 1024)
        WriteAll(port, bytes.substr(at, 1024));
    // The 65th block found 64 KiB gathered and sent them; 36 blocks wait for Close.
    EXPECT_EQ(sockets.Sends, 1);
    EXPECT_EQ(port.Gathered(), size_t{36} * 1024);
    port.Close();
    EXPECT_EQ(sockets.Sends, 2);
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Jobs().at(0), bytes);
}

// A printer asked a question (a PJL read-back) answers only once it has the question; a caller
// about to wait for its own input flushes, and the printer gets the bytes then.
TEST(IPPortGather, FlushAndReadSendWhatIsGatheredFirst) {
    const struct {
        const char* Name;
        std::function<void(TIPPort&)> Act;
    } cases[] = {
        {"Flush", [](TIPPort& port) { EXPECT_TRUE(port.Flush()); }},
        {"Read",
         [](TIPPort& port) {
             char buffer[16];
             int32_t done = -1;
             port.Read(buffer, sizeof buffer, done);
             EXPECT_EQ(done, 0);
         }},
    };
    for (const auto& c : cases) {
        TLoopbackListener listener;
        TIPPort port(Loopback(listener.Port()));
        WriteAll(port, "@PJL INFO STATUS\r\n");
        const int peer = listener.Accept();
        ASSERT_GE(peer, 0) << c.Name;
        EXPECT_EQ(ReadAtLeast(peer, 1, 0), "") << c.Name; // still gathered
        c.Act(port);
        EXPECT_EQ(port.Gathered(), 0u) << c.Name;
        EXPECT_EQ(ReadAtLeast(peer, 18), "@PJL INFO STATUS\r\n") << c.Name;
        port.Abort();
        ::close(peer);
    }
}

// What the printer has not acknowledged: the gathered bytes, then those on their way until the
// peer's system has them. Progress is the bytes taken less these.
TEST(IPPortGather, UnacknowledgedCountsTheGatheredBytesAndThoseOnTheirWay) {
    TLoopbackListener listener;
    TIPPort port(Loopback(listener.Port()));
    EXPECT_EQ(port.Unacknowledged(), 0u); // not connected
    WriteAll(port, PatternBytes(1000));
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(port.Unacknowledged(), 1000u); // all still gathered
    ASSERT_TRUE(port.Flush());
    EXPECT_EQ(port.Gathered(), 0u);
    EXPECT_LE(port.Unacknowledged(), 1000u);
    // The peer's system acknowledges what reaches its buffer, read or not.
    for (int i = 0; i < 5000 && port.Unacknowledged() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(port.Unacknowledged(), 0u);
    EXPECT_EQ(ReadAtLeast(peer, 1000), PatternBytes(1000));
    port.Abort();
    ::close(peer);
}

// Wherever the gathered bytes are sent, a failure is the failed send's error, never lost; at
// Close it also ends the connection at once.
TEST(IPPortGather, FailureWhileSendingGatheredBytesIsAFailedSendWhereverItHappens) {
    const struct {
        const char* Name;
        std::function<void(TIPPort&)> Act;
    } cases[] = {
        {"Flush", [](TIPPort& port) { port.Flush(); }},
        {"Read",
         [](TIPPort& port) {
             char buffer[16];
             int32_t done = 0;
             port.Read(buffer, sizeof buffer, done);
         }},
        {"Close", [](TIPPort& port) { port.Close(); }},
        {"Write to a full gathering",
         [](TIPPort& port) {
             const std::string rest = PatternBytes(TIPPort::GatherSize - 3);
             int32_t done = 0;
             port.Write(rest.data(), static_cast<int32_t>(rest.size()), done);
             port.Write("x", 1, done);
         }},
    };
    TCapturePrinter printer;
    for (const auto& c : cases) {
        TScriptedSockets sockets;
        TIPPort port(Loopback(printer.Port()));
        WriteAll(port, "abc");
        sockets.FailSendWith = {WSAECONNABORTED};
        EXPECT_EQ(MessageOf([&] { c.Act(port); }),
                  "Error Write 127.0.0.1. Software caused connection abort (10053)")
            << c.Name;
        EXPECT_EQ(port.Connected(), std::string(c.Name) != "Close") << c.Name;
        port.Abort();
    }
}

// A send that took part of the gathering and then failed is a failed send at Close too, not a
// wait given up.
TEST(IPPortGather, CloseWhoseSendTookPartAndThenFailedIsAFailedSend) {
    TCapturePrinter printer;
    TScriptedSockets sockets;
    TIPPort port(Loopback(printer.Port()));
    WriteAll(port, PatternBytes(3000));
    sockets.SendAtMost = 1000;
    sockets.PassSends = 1;
    sockets.FailSendWith = {WSAECONNABORTED};
    EXPECT_EQ(MessageOf([&] { port.Close(); }),
              "Error Write 127.0.0.1. Software caused connection abort (10053)");
    EXPECT_EQ(sockets.Sends, 2);
    EXPECT_FALSE(port.Connected());
}

// A send the user gave up leaves the bytes gathered for the next call; a Close whose send is
// given up fails, and the printer never gets the bytes.
TEST(IPPortGather, GivenUpSendKeepsTheBytesAndAGivenUpCloseFails) {
    TCapturePrinter printer;
    TScriptedSockets sockets;
    const std::string bytes = PatternBytes(3000);
    {
        TIPPort port(Loopback(printer.Port()));
        WriteAll(port, bytes);
        sockets.FailSendWith = {WSAEINTR};
        EXPECT_FALSE(port.Flush());
        EXPECT_EQ(port.Gathered(), bytes.size());
        EXPECT_TRUE(port.Flush());
        port.Close();
    }
    {
        TIPPort port(Loopback(printer.Port()));
        WriteAll(port, "lost");
        sockets.FailSendWith = {WSAEINTR};
        EXPECT_EQ(MessageOf([&] { port.Close(); }),
                  "Error Close 127.0.0.1. " + SysErrorMessage(WSAEINTR) + " (10004)");
        EXPECT_FALSE(port.Connected());
    }
    ASSERT_TRUE(printer.WaitForJobs(2));
    EXPECT_EQ(printer.Jobs(), (std::vector<std::string>{bytes, ""}));
}

TEST(IPPortGather, AbortDropsWhatIsGathered) {
    TCapturePrinter printer;
    TScriptedSockets sockets;
    TIPPort port(Loopback(printer.Port()));
    WriteAll(port, PatternBytes(5000));
    port.Abort();
    EXPECT_EQ(port.Gathered(), 0u);
    EXPECT_EQ(sockets.Sends, 0);
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Jobs().at(0), "");
}

} // namespace
