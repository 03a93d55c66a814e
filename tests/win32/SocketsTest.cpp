#include "platform/Sockets.h"
#include "platform/ErrorCodes.h"
#include "platform/Waits.h"
#include "platform/win32/Win32TcpState.h"
#include "support/Stage.h"
#include "support/WinTemp.h"

#include <gtest/gtest.h>

// The socket backend on Windows Sockets, against native capture printers on 127.0.0.1.
class Win32Sockets : public testing::Test {
protected:
    void SetUp() override {
        if (!FStage.Problem().empty())
            GTEST_FAIL() << FStage.Problem();
        ASSERT_EQ(FApi.WSAStartup(0x0101), 0);
    }
    void TearDown() override {
        if (FSocket != INVALID_SOCKET)
            FApi.CloseSocket(FSocket);
        FApi.WSACleanup();
    }

    int Connect(uint16_t port, const char* address = "127.0.0.1") {
        FSocket = FApi.Socket(AF_INET_FAMILY, SOCK_STREAM_TYPE, 0);
        EXPECT_NE(FSocket, INVALID_SOCKET);
        TSockAddrIn sin;
        sin.Family = AF_INET_FAMILY;
        sin.Port = HostToNetShort(port);
        sin.Address = InetAddr(address);
        return FApi.Connect(FSocket, sin, ConnectTimeLimit);
    }

    TStage FStage;
    ISocketApi& FApi = TSocketBackend::Real();
    TSocket FSocket = INVALID_SOCKET;
};

TEST_F(Win32Sockets, ConnectionFailuresGiveTheWinSockCodes) {
    const auto printer = FStage.StartPrinter();
    FStage.Stop(printer);
    EXPECT_EQ(Connect(printer.Port), SOCKET_ERROR);
    EXPECT_EQ(FApi.WSAGetLastError(), WSAECONNREFUSED);
}

TEST_F(Win32Sockets, PendingBytesAndReceiveWithoutWaiting) {
    const auto printer = FStage.StartPrinter();
    ASSERT_EQ(Connect(printer.Port), 0);
    uint32_t pending = 99;
    EXPECT_EQ(FApi.IoctlFionread(FSocket, pending), 0);
    EXPECT_EQ(pending, 0u);
    const std::string bytes = PatternBytes(100000);
    EXPECT_EQ(FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0), 100000);
    EXPECT_EQ(FApi.CloseSocket(FSocket), 0);
    FSocket = INVALID_SOCKET;
    ASSERT_EQ(FStage.WaitForJobs(printer, 1), 1u);
    EXPECT_EQ(FStage.Job(printer, 0), bytes);
}

TEST_F(Win32Sockets, TheAnyAddressIsRefusedAsWindowsDoes) {
    const auto printer = FStage.StartPrinter();
    EXPECT_EQ(Connect(printer.Port, "0.0.0.0"), SOCKET_ERROR);
    EXPECT_EQ(FApi.WSAGetLastError(), WSAEADDRNOTAVAIL);
    EXPECT_EQ(FStage.Connections(printer), 0u);
}

// A printer that stopped reading: each send waits in slices once the buffers are full, and
// when the hook gives it up the bytes taken so far are the result, or WSAEINTR when there
// were none.
TEST_F(Win32Sockets, ASendTheHookGivesUpReturnsWhatWasTaken) {
    const auto printer = FStage.StartPrinter();
    FStage.Pause(printer, true);
    ASSERT_EQ(Connect(printer.Port), 0);
    int calls = 0;
    TScopedWaitHook hook(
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
TEST_F(Win32Sockets, TheEndOfAJobIsSeenThroughShutdownAndSelect) {
    const auto printer = FStage.StartPrinter();
    ASSERT_EQ(Connect(printer.Port), 0);
    char scratch[16];
    EXPECT_EQ(FApi.Recv(FSocket, scratch, sizeof scratch, 0), SOCKET_ERROR);
    EXPECT_EQ(FApi.WSAGetLastError(), WSAEWOULDBLOCK);
    const std::string bytes = PatternBytes(50000);
    EXPECT_EQ(FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0), 50000);
    EXPECT_EQ(FApi.Shutdown(FSocket, SD_SEND), 0);
    int readable = 0;
    for (int slice = 0; slice < 1000 && readable == 0; ++slice)
        readable = FApi.SelectRead(FSocket, 10);
    ASSERT_EQ(readable, 1);
    EXPECT_EQ(FApi.Recv(FSocket, scratch, sizeof scratch, 0), 0);
    int pending = -1;
    EXPECT_EQ(FApi.GetSockOptError(FSocket, pending), 0);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(FApi.SetSockOptLinger(FSocket, true, 0), 0);
    ASSERT_EQ(FStage.WaitForJobs(printer, 1), 1u);
    EXPECT_EQ(FStage.Job(printer, 0), bytes);
}

// What is still unacknowledged, asked of a printer that reads everything, one that reads
// nothing and one that resets after 1000 bytes, before and after our end of the stream.
// Nothing is ever called acknowledged that was not: under Wine, which has no SIO_TCP_INFO, the
// answer is always that the system cannot tell; Windows proves the end of the reading printer's
// job by the connection's state, and may name the reset.
TEST_F(Win32Sockets, UnacknowledgedBytesAreNeverCountedAsNoneUnlessProven) {
    enum TPrinterKind { Reads, ReadsNothing, Resets };
    for (const TPrinterKind kind : {Reads, ReadsNothing, Resets}) {
        SCOPED_TRACE(kind == Reads ? "reads" : kind == ReadsNothing ? "reads nothing" : "resets");
        const auto printer = FStage.StartPrinter(kind == Resets ? 1000 : -1);
        FStage.Pause(printer, kind == ReadsNothing);
        ASSERT_EQ(Connect(printer.Port), 0);
        const std::string bytes = PatternBytes(50000);
        ASSERT_EQ(FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0), 50000);
        uint32_t unacknowledged = 99;
        EXPECT_EQ(FApi.IoctlOutq(FSocket, unacknowledged), SOCKET_ERROR);
        EXPECT_EQ(FApi.WSAGetLastError(), WSAEOPNOTSUPP);
        // A reset that came before our end of the stream fails the shutdown: nothing to ask.
        if (FApi.Shutdown(FSocket, SD_SEND) == 0) {
            if (kind == Reads) {
                ASSERT_EQ(FStage.WaitForJobs(printer, 1), 1u);
            }
            if (kind == Resets) {
                int readable = 0;
                for (int slice = 0; slice < 1000 && readable == 0; ++slice)
                    readable = FApi.SelectRead(FSocket, 10);
                ASSERT_EQ(readable, 1);
            }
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
        FApi.CloseSocket(FSocket);
        FSocket = INVALID_SOCKET;
        FStage.Stop(printer);
    }
}

// Each state of the connection after our end of the stream, judged.
TEST(Win32TcpState, OnlyAnAcknowledgedEndOfStreamCountsAsNothingOutstanding) {
    constexpr int64_t CannotTell = -1;
    const struct {
        TTcpState State;
        uint64_t InFlight;
        int Pending;
        int64_t Answer; // unacknowledged, or CannotTell, or the error
    } cases[] = {
        {TTcpState::FinWait2, 0, 0, 0},
        {TTcpState::TimeWait, 0, 0, 0},
        {TTcpState::FinWait1, 0, 0, 1},
        {TTcpState::FinWait1, 5000, 0, 5000},
        {TTcpState::Closing, 0, 0, 1},
        {TTcpState::LastAck, 0, 0, 1},
        {TTcpState::LastAck, 1ULL << 40, 0, 0xFFFFFFFF}, // the largest count
        {TTcpState::Closed, 0, WSAECONNRESET, WSAECONNRESET},
        {TTcpState::Closed, 0, 0, CannotTell},
        {TTcpState::Established, 0, 0, CannotTell},
        {TTcpState::Established, 7000, 0, CannotTell},
        {TTcpState::CloseWait, 0, 0, CannotTell},
        {TTcpState::SynSent, 0, 0, CannotTell},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.State)) + " in flight " +
                     std::to_string(c.InFlight));
        uint32_t unacknowledged = 12345;
        const int error = JudgeTcpState(c.State, c.InFlight, c.Pending, unacknowledged);
        if (c.Answer == CannotTell) {
            EXPECT_EQ(error, WSAEOPNOTSUPP);
        } else if (c.Pending != 0) {
            EXPECT_EQ(error, c.Answer);
        } else {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(unacknowledged, static_cast<uint32_t>(c.Answer));
        }
    }
}

// A printer that resets the connection makes the socket readable, and the next send fails
// with WSAECONNRESET. (Windows' recv would tell the reset too; Wine 8's reads it as the end of
// the stream and clears the pending error, so only the send is asked here.)
TEST_F(Win32Sockets, AResetFailsTheNextSend) {
    const auto printer = FStage.StartPrinter(1000);
    ASSERT_EQ(Connect(printer.Port), 0);
    const std::string bytes = PatternBytes(5000);
    FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    int readable = 0;
    for (int slice = 0; slice < 1000 && readable == 0; ++slice)
        readable = FApi.SelectRead(FSocket, 10);
    ASSERT_EQ(readable, 1);
    EXPECT_EQ(FApi.Send(FSocket, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(FApi.WSAGetLastError(), WSAECONNRESET);
}

struct TLookupCase {
    const char* Node;
    bool NumericHost;
    int Result;
    int Family; // of the first address, when found
};

// Names and numeric addresses through getaddrinfo; a name where only a number is allowed is
// no host. Only this machine's own names: nothing here asks a name server.
TEST_F(Win32Sockets, LookUpsGiveTheWinSockResults) {
    const TLookupCase cases[] = {
        {"127.0.0.1", true, 0, AF_INET_FAMILY},
        {"::1", true, 0, AF_INET6_FAMILY},
        {"localhost", false, 0, 0},
        {"localhost", true, WSAHOST_NOT_FOUND, 0},
    };
    for (const TLookupCase& c : cases) {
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
