#include "destinations/PjlPrinter.h"
#include "CapturePrinter.h"
#include "destinations/PjlExchange.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

std::unique_ptr<TPrinterIP> PrinterAt(const TCapturePrinter& capture) {
    return std::make_unique<TPrinterIP>("IP:" + capture.Address());
}

// The wait for the job's end runs the wait hook: it lets a window's message loop run, and the
// user's cancel ends it long before its bound.
TEST(PjlPrinter, TheWaitForTheEndRunsTheHookAndEndsOnCancel) {
    TCapturePrinter capture; // answers no PJL
    TPjlPrinterOptions options;
    options.Confirm = true;
    options.ConfirmLimit = std::chrono::seconds(20);
    TPjlPrinter printer(PrinterAt(capture), options);
    ASSERT_TRUE(printer.Open());
    WriteString(printer, "job");
    TGiveUpHook hook(0);
    // The hook's calls before the wait (the write of the trailer) are not counted as the wait's.
    hook.GiveUpAfter(20);
    EXPECT_EQ(MessageOf([&] { printer.Close(); }), "Canceled by user");
    EXPECT_GE(hook.Calls(), 20);
    ASSERT_TRUE(capture.WaitForJobs(1));
}

} // namespace
