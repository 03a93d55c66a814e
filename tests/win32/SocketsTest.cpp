#include "platform/Sockets.h"
#include "platform/ErrorCodes.h"
#include "platform/Waits.h"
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
        return FApi.Connect(FSocket, sin);
    }

    TStage FStage;
    ISocketApi& FApi = RealSocketApi();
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
