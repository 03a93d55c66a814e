#include "platform/Sockets.h"
#include "platform/ErrorCodes.h"
#include "platform/win32/Win32TcpState.h"
#include "support/Stage.h"
#include "support/WinTemp.h"

#include <gtest/gtest.h>

// The socket backend on Windows Sockets, against native capture printers on 127.0.0.1: what
// only Windows has. What every system shares is in tests/contract/SocketsContract.cpp.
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

// Before our end of the stream Windows cannot tell what is unacknowledged, whatever the
// printer does (the POSIX backend can: SIOCOUTQ), but a reset it has seen is the connection's
// error: Wine reports none otherwise (no SO_ERROR, recv 0). What every backend promises after
// our end of the stream is in tests/contract/SocketsContract.cpp.
TEST_F(Win32Sockets, BeforeOurEndOfTheStreamOnlyAResetCanBeTold) {
    const struct {
        const char* What;
        int ResetAfter;
        bool Paused;
        int Error;
    } printers[] = {{"reads", -1, false, WSAEOPNOTSUPP},
                    {"reads nothing", -1, true, WSAEOPNOTSUPP},
                    {"resets", 1000, false, WSAECONNRESET}};
    for (const auto& p : printers) {
        SCOPED_TRACE(p.What);
        const auto printer = FStage.StartPrinter(p.ResetAfter);
        FStage.Pause(printer, p.Paused);
        ASSERT_EQ(Connect(printer.Port), 0);
        const std::string bytes = PatternBytes(50000);
        ASSERT_EQ(FApi.Send(FSocket, bytes.data(), static_cast<int32_t>(bytes.size()), 0), 50000);
        if (p.ResetAfter >= 0) {
            ASSERT_EQ(FStage.WaitForJobs(printer, 1), 1u);
        }
        uint32_t unacknowledged = 99;
        EXPECT_EQ(FApi.IoctlOutq(FSocket, unacknowledged), SOCKET_ERROR);
        EXPECT_EQ(FApi.WSAGetLastError(), p.Error);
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
