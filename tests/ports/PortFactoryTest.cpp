/*
 * Checks which kind of port CreatePort makes from a name, and when the socket library is started
 * and cleaned up along the way. Whether the library has started is state of the whole process, so
 * tests that depend on it first reset it with SetSocketsStarted(false), after putting their own
 * socket layer in place. The clean-up happens only at program end and is therefore watched in a
 * child process.
 */
#include "ports/PortFactory.h"
#include "ports/IPPort.h"
#include "ports/LptPort.h"
#include "support/ScriptedSockets.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(PortFactory, NameChoosesTheKindOfPort) {
    TScriptedSockets sockets;
    const struct {
        const char* Name;
        bool Network;
        const char* Rest;
    } cases[] = {{"IP:192.0.2.10", true, "192.0.2.10"},
                 {"ip:192.0.2.10", true, "192.0.2.10"},
                 {"Ip:192.0.2.10:800", true, "192.0.2.10"},
                 {"iP:[::1]", true, "::1"},
                 {"IP", false, "IP"},
                 {"LPT1", false, "LPT1"},
                 {"COM1", false, "COM1"},
                 {"", false, ""},
                 {" IP:1.2.3.4", false, " IP:1.2.3.4"}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsNetworkPortName(c.Name), c.Network) << c.Name;
        auto port = CreatePort(c.Name);
        if (c.Network) {
            auto* ip = dynamic_cast<TIPPort*>(port.get());
            ASSERT_NE(ip, nullptr) << c.Name;
            EXPECT_EQ(ip->Address(), c.Rest);
        } else {
            auto* lpt = dynamic_cast<TLptPort*>(port.get());
            ASSERT_NE(lpt, nullptr) << c.Name;
            EXPECT_EQ(lpt->Name(), c.Rest);
            EXPECT_FALSE(lpt->IsOpen());
        }
    }
    auto withPort = CreatePort("IP:192.0.2.10:800");
    EXPECT_EQ(dynamic_cast<TIPPort&>(*withPort).PortNumber(), 800);
    EXPECT_EQ(sockets.Sockets, 0); // nothing connects at creation
}

TEST(PortFactory, SocketLibraryStartsOnceAndAFailedStartIsRetried) {
    TScriptedSockets sockets;
    SetSocketsStarted(false);
    sockets.StartupResult = 10091;
    try {
        CreatePort("IP:192.0.2.10");
        ADD_FAILURE() << "no error";
    } catch (const EPortError& e) {
        // The text does not include the code 10091 that the start returned.
        EXPECT_STREQ(e.what(), "Error starting WINSOCKET");
    }
    EXPECT_FALSE(SocketsStarted());
    CreatePort("LPT1");
    EXPECT_EQ(sockets.Startups, 1); // parallel names never start it
    sockets.StartupResult = 0;
    CreatePort("IP:192.0.2.10");
    CreatePort("IP:192.0.2.11");
    // One failed start and one successful one; LPT1 and the second network port add none.
    EXPECT_EQ(sockets.Startups, 2);
    EXPECT_TRUE(SocketsStarted());
}

TEST(PortFactory, MalformedPortNumberLeavesTheLibraryStarted) {
    TScriptedSockets sockets;
    SetSocketsStarted(false);
    EXPECT_THROW(CreatePort("IP:192.0.2.10:abc"), EConvertError);
    // The library is started before the port number is parsed, and the parse error does not undo
    // that.
    EXPECT_TRUE(SocketsStarted());
}

// A socket layer that reports its clean-up; it lives in static storage so that it is still
// there when the program's exit handlers run.
struct TCleanupReporter : ISocketApi {
    // Success, so that the library counts as started and a clean-up is due at exit.
    int WSAStartup(uint16_t) override { return 0; }
    int WSACleanup() override {
        std::fputs("cleanup\n", stderr);
        return 0;
    }
    // From here on the calls simply fail: creating a port opens no socket, so only start and
    // clean-up matter.
    TSocket Socket(int, int, int) override { return INVALID_SOCKET; }
    int Connect(TSocket, const TSockAddrIn&, std::chrono::milliseconds) override {
        return SOCKET_ERROR;
    }
    int Send(TSocket, const void*, int32_t, int) override { return SOCKET_ERROR; }
    int Recv(TSocket, void*, int32_t, int) override { return SOCKET_ERROR; }
    int IoctlFionread(TSocket, uint32_t&) override { return SOCKET_ERROR; }
    int IoctlOutq(TSocket, uint32_t&) override { return SOCKET_ERROR; }
    int Shutdown(TSocket, int) override { return SOCKET_ERROR; }
    int SelectRead(TSocket, int) override { return SOCKET_ERROR; }
    int GetSockOptError(TSocket, int&) override { return SOCKET_ERROR; }
    int SetSockOptLinger(TSocket, bool, uint16_t) override { return SOCKET_ERROR; }
    int GetAddrInfo(const std::string&, bool, std::vector<TSockAddrIn>&) override {
        return SOCKET_ERROR;
    }
    int CloseSocket(TSocket) override { return SOCKET_ERROR; }
    int WSAGetLastError() override { return 0; }
};

[[noreturn]] void ExitAfterCreating(const char* portName) {
    // Made before the exit handler is registered, so destroyed only after it ran.
    static TCleanupReporter reporter;
    static const TScopedBackend<ISocketApi> inUse(reporter);
    SetSocketsStarted(false);
    CreatePort(portName);
    // A second creation must not register a second clean-up; if it did, the word would be printed
    // twice.
    CreatePort(portName);
    std::fputs("exit\n", stderr);
    // Handlers run inside exit, so "cleanup" can only follow the "exit" printed above.
    std::exit(0);
}

TEST(PortFactoryDeathTest, SocketLibraryIsCleanedUpOnceAtProgramEndOnlyIfStarted) {
    // In this style the child starts the test binary afresh instead of forking with what earlier
    // tests left, such as a library already started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Anchored at both ends, so a missing, repeated or early clean-up fails the match.
    EXPECT_EXIT(ExitAfterCreating("IP:192.0.2.10"), ::testing::ExitedWithCode(0),
                "^exit\ncleanup\n$");
    EXPECT_EXIT(ExitAfterCreating("LPT1"), ::testing::ExitedWithCode(0), "^exit\n$");
}

} // namespace
