#include "jobs/MacroJob.h"
#include "CapturePrinter.h"
#include "destinations/PrinterIP.h"
#include "support/RecordingDestination.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FromHex(const char* hex) {
    std::string bytes;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes += static_cast<char>(std::strtol(std::string(p, 2).c_str(), nullptr, 16));
        p += 2;
    }
    return bytes;
}

TEST(MacroJob, MacroFiveIsExactlyTheseBytes) {
    const std::string expected =
        FromHex("1B 25 2D 31 32 33 34 35 58 40 50 4A 4C 20 45 4E 54 45 52 20 4C 41 4E 47 55 41 "
                "47 45 20 3D 20 50 43 4C 0A 1B 45 1B 26 66 35 79 32 58 1B 45 1B 25 2D 31 32 33 "
                "34 35 58");
    ASSERT_EQ(expected.size(), 55u);
    TRecordingDestination destination;
    SendMacro(destination, 5);
    ASSERT_EQ(destination.Offers.size(), 1u);
    EXPECT_EQ(destination.Offers[0], expected);
}

TEST(MacroJob, NumberIsWrittenInDecimalWhateverItsValue) {
    const struct {
        int32_t Number;
        const char* Digits;
    } cases[] = {
        {0, "0"}, {-1, "-1"}, {31, "31"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& c : cases) {
        const std::string bytes = MacroInvocation(c.Number);
        EXPECT_EQ(bytes.size(), 54 + std::strlen(c.Digits));
        EXPECT_NE(bytes.find(std::string("\x1b&f") + c.Digits + "y2X"), std::string::npos);
    }
    EXPECT_EQ(MacroInvocation(2147483647).size(), 64u);
}

TEST(MacroJob, SameBytesReachANetworkAndAParallelPrinter) {
    TCapturePrinter printer;
    TPrinterIP network("IP:127.0.0.1:" + std::to_string(printer.Port()));
    ASSERT_TRUE(network.Open());
    SendMacro(network, 5);
    network.Close();
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Jobs().at(0), MacroInvocation(5));

    TTempDir dir;
    const std::string fifo = dir.Path("lpt2");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ::setenv("KESTROLYN_DEVICE_LPT2", fifo.c_str(), 1);
    TPrinterIP parallel("LPT2");
    ASSERT_TRUE(parallel.Open());
    SendMacro(parallel, 5);
    // Read before Close: Close waits until the reader has taken every byte.
    char buffer[128];
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    parallel.Close();
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0))),
              MacroInvocation(5));
    ::close(reader);
    ::unsetenv("KESTROLYN_DEVICE_LPT2");
}

} // namespace
