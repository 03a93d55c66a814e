#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/posix/PosixAddrInfo.h"
#include "support/GiveUpHook.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A resolver whose name servers do not answer until the test lets them (at most 10 s).
std::atomic<bool> NameServersAnswer{false};

int SilentResolve(const char*, const char*, const addrinfo*, addrinfo** found) {
    for (int i = 0; i < 10000 && !NameServersAnswer; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    *found = nullptr;
    return EAI_AGAIN;
}

TEST(SocketLookup, WaitRunsTheHookAndIsGivenUpByIt) {
    NameServersAnswer = false;
    std::vector<TSockAddrIn> addresses;
    {
        // The hook gives up at its third call. It is removed at the end of this block, so the
        // second look-up can run to its end.
        TGiveUpHook hook(3);
        EXPECT_EQ(LookUpStreamAddresses("printer.invalid", false, addresses, SilentResolve),
                  WSAEINTR);
        EXPECT_EQ(hook.Calls(), 3);
    }
    EXPECT_TRUE(addresses.empty());
    NameServersAnswer = true; // the abandoned look-up ends by itself
    // With the flag set the resolver returns at once, and its EAI_AGAIN arrives as WSATRY_AGAIN.
    EXPECT_EQ(LookUpStreamAddresses("printer.invalid", false, addresses, SilentResolve),
              WSATRY_AGAIN);
}

TEST(SocketLookup, NumericAddressesAreConvertedWithoutLookingUp) {
    const struct {
        const char* Node;
        bool NumericHost;
        int Result;
        uint16_t Family;
    } cases[] = {{"127.0.0.1", false, 0, AF_INET_FAMILY},
                 {"::1", true, 0, AF_INET6_FAMILY},
                 {"localhost", true, WSAHOST_NOT_FOUND, 0},
                 {"::g", true, WSAHOST_NOT_FOUND, 0}};
    // "localhost" would normally resolve; with NumericHost set it must be refused as a name.
    for (const auto& c : cases) {
        std::vector<TSockAddrIn> addresses;
        EXPECT_EQ(LookUpStreamAddresses(c.Node, c.NumericHost, addresses), c.Result) << c.Node;
        if (c.Result != 0)
            continue;
        ASSERT_EQ(addresses.size(), 1u) << c.Node;
        EXPECT_EQ(addresses[0].Family, c.Family) << c.Node;
        EXPECT_EQ(addresses[0].Port, 0) << c.Node;
    }
}

TEST(SocketLookup, ResolverCodesHaveTheResolversWording) {
    EXPECT_EQ(SysErrorMessage(WSAHOST_NOT_FOUND), "Name or service not known");
    EXPECT_EQ(SysErrorMessage(WSATRY_AGAIN), "Temporary failure in name resolution");
    EXPECT_EQ(SysErrorMessage(WSANO_RECOVERY), "Non-recoverable failure in name resolution");
    EXPECT_EQ(SysErrorMessage(WSANO_DATA), "No address associated with hostname");
}

} // namespace
