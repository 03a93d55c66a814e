#include "platform/Spooler.h"
#include "destinations/PrinterWindows.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "support/Stage.h"
#include "support/WinTemp.h"

#include <algorithm>
#include <gtest/gtest.h>

// The spooler destination through Wine's spooler, which hands each document to the tests'
// private cupsd; the raw queue KestrolynRaw leads to a capture printer of the test's own.
class Win32Spooler : public testing::Test {
protected:
    void SetUp() override {
        if (!FStage.Problem().empty())
            GTEST_FAIL() << FStage.Problem();
        FPrinter = FStage.StartPrinter();
        FStage.PointQueue(Queue, FPrinter);
    }

    static constexpr const char* Queue = "KestrolynRaw";
    TStage FStage;
    TStage::TPrinter FPrinter;
};

TEST_F(Win32Spooler, TheSchedulersRawQueueIsInThePrinterList) {
    const auto printers = SpoolerApi().Printers();
    EXPECT_NE(std::find(printers.begin(), printers.end(), Queue), printers.end())
        << printers.size() << " printers";
}

TEST_F(Win32Spooler, ADocumentReachesThePrinterUnchangedUnderTheJobsName) {
    const std::string bytes = PatternBytes(150000);
    const int jobsBefore = FStage.QueueJobs(Queue).first;
    TPrinterWindows destination(Queue);
    ASSERT_TRUE(destination.Open());
    for (size_t at = 0; at < bytes.size();) {
        const int32_t n = std::min<int32_t>(1024, static_cast<int32_t>(bytes.size() - at));
        int32_t done = 0;
        destination.Write(bytes.data() + at, n, done);
        ASSERT_EQ(done, n);
        at += static_cast<size_t>(done);
    }
    destination.Close();
    ASSERT_EQ(FStage.WaitForJobs(FPrinter, 1, 30000), 1u);
    EXPECT_EQ(FStage.Job(FPrinter, 0), bytes);
    const auto [jobs, title] = FStage.QueueJobs(Queue);
    EXPECT_EQ(jobs, jobsBefore + 1);
    EXPECT_EQ(title, "Quillmar Print Job");
}

// The spooler's code goes through unchanged, with FormatMessage's words for it (Wine's differ
// from Windows'), in the destination's error.
TEST_F(Win32Spooler, APrinterTheSpoolerDoesNotKnowRaisesItsCodeAndText) {
    ISpoolerApi& spooler = SpoolerApi();
    TPrinterHandle handle = 0;
    EXPECT_FALSE(spooler.OpenPrinterA("NoSuchPrinter", handle));
    EXPECT_EQ(spooler.GetLastError(), static_cast<uint32_t>(ERROR_INVALID_PRINTER_NAME));
    const std::string text = TrimMessageEnd(spooler.LastErrorText());
    EXPECT_EQ(text, TrimMessageEnd(SystemTextForCode(ERROR_INVALID_PRINTER_NAME)));
    ASSERT_FALSE(text.empty());

    TPrinterWindows destination("NoSuchPrinter");
    try {
        destination.Open();
        ADD_FAILURE() << "no error raised";
    } catch (const EPrinterError& error) {
        EXPECT_EQ(error.Message(), "Error Open NoSuchPrinter. " + text + " (1801)");
    }
}

// The printer list succeeds with code 0; a handle the spooler never gave fails with its code.
TEST_F(Win32Spooler, CallsSayWhyTheyFailed) {
    ISpoolerApi& spooler = SpoolerApi();
    EXPECT_FALSE(spooler.Printers().empty());
    EXPECT_EQ(spooler.GetLastError(), 0u);
    uint32_t written = 1;
    EXPECT_FALSE(spooler.WritePrinter(0, "x", 1, written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(spooler.GetLastError(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
}
