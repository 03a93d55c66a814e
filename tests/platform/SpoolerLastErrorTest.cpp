#include "platform/ErrorCodes.h"
#include "platform/Spooler.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Threads that send to printers of their own at the same time (a fleet's workers) each read the
// error of their own last call, never another thread's.
TEST(SpoolerLastError, EachThreadReadsTheErrorOfItsOwnLastCall) {
    ISpoolerApi& spooler = SpoolerApi();
    const TPrinterHandle noPrinter = 424242;
    EXPECT_FALSE(spooler.ClosePrinter(noPrinter));
    ASSERT_EQ(spooler.GetLastError(), uint32_t{ERROR_INVALID_HANDLE});
    uint32_t other = 1;
    std::string otherText = "not asked";
    std::thread([&] {
        other = spooler.GetLastError();
        otherText = spooler.LastErrorText();
    }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(otherText, "");
    EXPECT_EQ(spooler.GetLastError(), uint32_t{ERROR_INVALID_HANDLE});
}

} // namespace
