#include "contract/Stages.h"
#include "platform/ErrorCodes.h"
#include "platform/Sockets.h"
#include "platform/Waits.h"
#include "support/GiveUpHook.h"
#include "support/TestBytes.h"

#include <gtest/gtest.h>

// What the socket backend promises on every system (platform/Sockets.h), against capture
// printers on 127.0.0.1.
namespace {

class SocketsContract : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FApi.WSAStartup(0x0101), 0); }
    void TearDown() override {
        if (FSocket != INVALID_SOCKET)
            FApi.CloseSocket(FSocket);
        FApi.WSACleanup();
    }

    int Connect(uint16_t port, const char* address = "127.0.0.1") {
        if (FSocket != INVALID_SOCKET)
            FApi.CloseSocket(FSocket);
        FSocket = FApi.Socket(AF_INET_FAMILY, SOCK_STREAM_TYPE, 0);
        EXPECT_NE(FSocket, INVALID_SOCKET);
        TSockAddrIn sin;
        sin.Family = AF_INET_FAMILY;
        sin.Port = HostToNetShort(port);
        sin.Address = InetAddr(address);
        return FApi.Connect(FSocket, sin, ConnectTimeLimit);
    }
    void CloseSocket() {
        FApi.CloseSocket(FSocket);
        FSocket = INVALID_SOCKET;
    }
    // Whether the socket became readable within ten seconds.
    bool AwaitReadable() {
        int readable = 0;
        for (int slice = 0; slice < 1000 && readable == 0; ++slice)
            readable = FApi.SelectRead(FSocket, 10);
        return readable == 1;
    }

    std::unique_ptr<ISocketStage> FStage = MakeSocketStage();
    ISocketApi& FApi = TSocketBackend::Real();
    TSocket FSocket = INVALID_SOCKET;
};

TEST_F(SocketsContract, ARefusedConnectionGivesTheWinSockCode) {
    const uint16_t port = FStage->StartPrinter();
    FStage->StopPrinter(port);
    EXPECT_EQ(Connect(port), SOCKET_ERROR);
    EXPECT_EQ(FApi.WSAGetLastError(), WSAECONNREFUSED);
}

TEST_F(SocketsContract, TheUnspecifiedAddressIsRefusedWithoutConnecting) {
    const uint16_t port = FStage->StartPrinter();
    EXPECT_EQ(Connect(port, "0.0.0.0"), SOCKET_ERROR);
    EXPECT_EQ(FApi.WSAGetLastError(), WSAEADDRNOTAVAIL);
    EXPECT_EQ(FStage->Connections(port), 0u);
}

// Receiving never waits; a send returns once every byte was taken.
TEST_F(SocketsContract, ASendTakesEveryByteAndReceivingNeverWaits) {
    const uint16_t port = FStage->StartPrinter();
    ASSERT_EQ(Connect(port), 0);
    uint32_t pending = 99;
    EXPECT_EQ(FApi.IoctlFionread(FSocket, pending), 0);
    EXPECT_EQ(pending, 0u);
    char scratch[16];
    EXPECT_EQ(FApi.Recv(FSocket, scratch, sizeof scratch, 0), SOCKET_ERROR);
    EXPECT_EQ(FApi.WSAGetLastError(), WSAEWOULDBLOCK);
    const std::string bytes = PatternBytes(100000);
    EXPECT_EQ(FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0), 100000);
    EXPECT_EQ(FApi.CloseSocket(FSocket), 0);
    FSocket = INVALID_SOCKET;
    ASSERT_TRUE(FStage->WaitForJobs(port, 1));
    EXPECT_TRUE(FStage->Job(port, 0) == bytes);
}

// A printer that stopped reading: each send waits in slices once the buffers are full, and
// when the hook gives it up the bytes taken so far are the result, or WSAEINTR when there
// were none.
TEST_F(SocketsContract, ASendTheHookGivesUpReturnsWhatWasTaken) {
    const uint16_t port = FStage->StartPrinter({.Paused = true});
    ASSERT_EQ(Connect(port), 0);
    int calls = 0;
    const TScopedWaitHook hook(
        [&] { return ++calls % 3 ? TWaitVerdict::Continue : TWaitVerdict::Abandon; });
    const std::string bytes = PatternBytes(1 << 20);
    int64_t taken = 0;
    int sent = 0;
    for (int attempt = 0; attempt < 200 && sent != SOCKET_ERROR; ++attempt) {
        sent = FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
        if (sent != SOCKET_ERROR)
            taken += sent;
    }
    ASSERT_EQ(sent, SOCKET_ERROR) << taken << " bytes taken by a printer that reads nothing";
    EXPECT_EQ(FApi.WSAGetLastError(), WSAEINTR);
    EXPECT_GE(calls, 3);
}

// The delivery check's calls: the sending side ends, the printer reads to the end and closes,
// which the socket shows as readable with an end of stream; no error is pending.
TEST_F(SocketsContract, TheEndOfAJobIsSeenThroughShutdownAndSelect) {
    const uint16_t port = FStage->StartPrinter();
    ASSERT_EQ(Connect(port), 0);
    const std::string bytes = PatternBytes(50000);
    EXPECT_EQ(FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0), 50000);
    EXPECT_EQ(FApi.Shutdown(FSocket, SD_SEND), 0);
    ASSERT_TRUE(AwaitReadable());
    char scratch[16];
    EXPECT_EQ(FApi.Recv(FSocket, scratch, sizeof scratch, 0), 0);
    int pending = -1;
    EXPECT_EQ(FApi.GetSockOptError(FSocket, pending), 0);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(FApi.SetSockOptLinger(FSocket, true, 0), 0);
    ASSERT_TRUE(FStage->WaitForJobs(port, 1));
    EXPECT_TRUE(FStage->Job(port, 0) == bytes);
}

// A printer that resets the connection makes the socket readable, and the next send fails
// with WSAECONNRESET.
TEST_F(SocketsContract, AResetFailsTheNextSend) {
    const uint16_t port = FStage->StartPrinter({.ResetAfter = 1000});
    ASSERT_EQ(Connect(port), 0);
    const std::string bytes = PatternBytes(5000);
    FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    ASSERT_TRUE(AwaitReadable());
    EXPECT_EQ(FApi.Send(FSocket, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(FApi.WSAGetLastError(), WSAECONNRESET);
}

// A reset is never the printer's end of stream: recv fails with it, also where the system
// reports the reset as an orderly end (Wine 8: recv 0 and no pending error).
TEST_F(SocketsContract, AResetIsNeverReceivedAsTheEndOfTheStream) {
    const uint16_t port = FStage->StartPrinter({.ResetAfter = 1000});
    ASSERT_EQ(Connect(port), 0);
    const std::string bytes = PatternBytes(5000);
    FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    ASSERT_TRUE(AwaitReadable());
    char scratch[16];
    EXPECT_EQ(FApi.Recv(FSocket, scratch, sizeof scratch, 0), SOCKET_ERROR);
    EXPECT_EQ(FApi.WSAGetLastError(), WSAECONNRESET);
}

// What is still unacknowledged after our end of the stream, asked of a printer that read the
// whole job and closed, one that reads nothing with its buffers full, and one that reset after
// 1000 bytes. Nothing is ever called acknowledged that was not: a system may answer that it
// cannot tell (WSAEOPNOTSUPP, as Wine always does), but an answer it gives is true.
TEST_F(SocketsContract, UnacknowledgedBytesAreNeverCountedAsNoneUnlessProven) {
    enum TPrinterKind { Reads, ReadsNothing, Resets };
    for (const TPrinterKind kind : {Reads, ReadsNothing, Resets}) {
        SCOPED_TRACE(kind == Reads ? "reads" : kind == ReadsNothing ? "reads nothing" : "resets");
        const uint16_t port = FStage->StartPrinter(
            {.Paused = kind == ReadsNothing, .ResetAfter = kind == Resets ? 1000 : -1});
        ASSERT_EQ(Connect(port), 0);
        const std::string bytes = PatternBytes(50000);
        if (kind == ReadsNothing) {
            // Sends until the printer's buffers and ours are full: then bytes are provably
            // outstanding, whatever the printer's system acknowledges of what it holds.
            TGiveUpHook hook(3);
            int sent = 0;
            for (int attempt = 0; attempt < 200 && sent != SOCKET_ERROR; ++attempt)
                sent = FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
            ASSERT_EQ(sent, SOCKET_ERROR);
        } else {
            ASSERT_EQ(FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0),
                      50000);
        }
        // A reset that came before our end of the stream fails the shutdown: nothing to ask.
        if (FApi.Shutdown(FSocket, SD_SEND) == 0) {
            if (kind == Reads) {
                ASSERT_TRUE(FStage->WaitForJobs(port, 1));
            }
            if (kind == Resets) {
                ASSERT_TRUE(AwaitReadable());
            }
            uint32_t unacknowledged = 99;
            const int answer = FApi.IoctlOutq(FSocket, unacknowledged);
            const int error = FApi.WSAGetLastError();
            if (kind == Reads) {
                EXPECT_TRUE(answer == 0 ? unacknowledged == 0 : error == WSAEOPNOTSUPP) << error;
            } else if (kind == ReadsNothing) {
                EXPECT_TRUE(answer == 0 ? unacknowledged > 0 : error == WSAEOPNOTSUPP) << error;
            } else {
                EXPECT_EQ(answer, SOCKET_ERROR);
                EXPECT_TRUE(error == WSAEOPNOTSUPP || error == WSAECONNRESET) << error;
            }
        } else {
            EXPECT_EQ(kind, Resets);
        }
        CloseSocket();
        FStage->StopPrinter(port);
    }
}

// Names and numeric addresses through the resolver; a name where only a number is allowed is
// no host. Only this machine's own names: nothing here asks a name server.
TEST_F(SocketsContract, LookUpsGiveTheWinSockResults) {
    const struct {
        const char* Node;
        bool NumericHost;
        int Result;
        int Family; // of the first address, when found
    } cases[] = {
        {"127.0.0.1", true, 0, AF_INET_FAMILY},
        {"::1", true, 0, AF_INET6_FAMILY},
        {"localhost", false, 0, 0},
        {"localhost", true, WSAHOST_NOT_FOUND, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Node) + (c.NumericHost ? " numeric" : ""));
        std::vector<TSockAddrIn> addresses;
        EXPECT_EQ(FApi.GetAddrInfo(c.Node, c.NumericHost, addresses), c.Result);
        if (c.Result != 0) {
            EXPECT_EQ(FApi.WSAGetLastError(), c.Result);
            EXPECT_TRUE(addresses.empty());
            continue;
        }
        ASSERT_FALSE(addresses.empty());
        if (c.Family != 0) {
            EXPECT_EQ(addresses[0].Family, c.Family);
        }
        if (c.Family == AF_INET_FAMILY) {
            EXPECT_EQ(addresses[0].Address, InetAddr("127.0.0.1"));
        }
        if (c.Family == AF_INET6_FAMILY) {
            EXPECT_EQ(addresses[0].Address6[15], 1);
        }
        EXPECT_EQ(addresses[0].Port, 0);
    }
}

} // namespace
