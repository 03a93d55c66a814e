// A printer that floods junk, which only the Linux capture printer plays (the Windows stage's
// printers are the stage server's and answer as the capture printer does).
#include "CapturePjl.h"
#include "destinations/PjlExchange.h"
#include "destinations/PjlPrinter.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A printer that keeps sending junk holds no wait for an answer past its bound or the user's
// cancel: both are asked after every read, not only when nothing came. The flood goes on for
// twenty seconds; the waits' bounds are a fraction of a second.
TEST(PjlPrinter, AFloodOfJunkEndsTheWaitsAtTheirBoundAndOnCancel) {
    using namespace std::chrono;
    const auto within = [](const std::function<void()>& wait) {
        const auto start = steady_clock::now();
        wait();
        return steady_clock::now() - start < seconds(5);
    };
    {
        TPjlFlood flood;
        TPrinterIP printer("IP:" + flood.Address());
        ASSERT_TRUE(printer.Open());
        TPrinterStatusReport report;
        EXPECT_TRUE(within([&] { report = AskPrinterStatus(printer, milliseconds(200)); }));
        EXPECT_FALSE(report.Answered);
        printer.Abort();
    }
    {
        TPjlFlood flood;
        TPrinterIP printer("IP:" + flood.Address());
        ASSERT_TRUE(printer.Open());
        TGiveUpHook hook(0);
        hook.GiveUpAfter(50);
        std::string message;
        EXPECT_TRUE(
            within([&] { message = MessageOf([&] { AskPrinterStatus(printer, seconds(60)); }); }));
        EXPECT_EQ(message, "Canceled by user");
        printer.Abort();
    }
    {
        TPjlFlood flood;
        TPjlPrinterOptions options;
        options.Confirm = true;
        options.ConfirmLimit = milliseconds(200);
        TPjlPrinter printer(std::make_unique<TPrinterIP>("IP:" + flood.Address()), options);
        ASSERT_TRUE(printer.Open());
        WriteString(printer, "job");
        EXPECT_TRUE(within([&] { MessageOf([&] { printer.Close(); }); }));
        EXPECT_NE(printer.Outcome().Grade, TJobGrade::Printed);
    }
}

} // namespace
