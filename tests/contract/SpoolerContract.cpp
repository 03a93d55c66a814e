/*
 * Drives the spooler backend as a print job would and checks it from both ends: the results and
 * error codes of its calls, and the bytes and title the stage reports afterwards. Each test gets a
 * fresh fixture and so a stage of its own. The document test keeps the order open, start document,
 * start page, write, end page, end document, close, and only then asks the stage what arrived.
 */
#include "contract/Stages.h"
#include "platform/ErrorCodes.h"
#include "platform/Spooler.h"
#include "support/TestBytes.h"

#include <algorithm>
#include <gtest/gtest.h>

// What the spooler backend promises on every system (platform/Spooler.h), through a raw queue
// of the test's own that leads to a capture printer.
namespace {

class SpoolerContract : public testing::Test {
protected:
    void SetUp() override {
        if (FStage->Problem().empty())
            return;
        // Both macros return from SetUp, and GoogleTest then leaves out the test body, so no test
        // runs against a queue that is not ready.
        if (!FStage->MaySkip())
            GTEST_FAIL() << FStage->Problem();
        GTEST_SKIP() << FStage->Problem();
    }

    std::unique_ptr<ISpoolerStage> FStage = MakeSpoolerStage();
    ISpoolerApi& FApi = TSpoolerBackend::Real();
};

TEST_F(SpoolerContract, TheQueueIsInThePrinterListWhichSaysItWasRead) {
    const auto printers = FApi.Printers();
    EXPECT_NE(std::find(printers.begin(), printers.end(), FStage->Queue()), printers.end())
        << printers.size() << " printers";
    EXPECT_EQ(FApi.GetLastError(), 0u);
}

// A plain document of one page, the form every spooler takes, in blocks of 1 KiB as the file
// job offers them.
TEST_F(SpoolerContract, ADocumentReachesThePrinterUnchangedUnderItsName) {
    const std::string bytes = PatternBytes(150000);
    TPrinterHandle handle = 0;
    ASSERT_TRUE(FApi.OpenPrinterA(FStage->Queue(), handle)) << FApi.LastErrorText();
    TDocInfo1 document;
    document.pDocName = "Quillmar Print Job";
    document.pDatatype = "RAW";
    EXPECT_NE(FApi.StartDocPrinterA(handle, document), 0u) << FApi.LastErrorText();
    EXPECT_TRUE(FApi.StartPagePrinter(handle));
    // 150000 bytes make 146 full blocks and a last one of 496; a short write ends the test at
    // once.
    for (size_t at = 0; at < bytes.size();) {
        const auto count = static_cast<uint32_t>(std::min<size_t>(1024, bytes.size() - at));
        uint32_t written = 0;
        ASSERT_TRUE(FApi.WritePrinter(handle, bytes.data() + at, count, written)) << at;
        ASSERT_EQ(written, count);
        at += written;
    }
    EXPECT_TRUE(FApi.EndPagePrinter(handle));
    EXPECT_TRUE(FApi.EndDocPrinter(handle)) << FApi.LastErrorText();
    EXPECT_TRUE(FApi.ClosePrinter(handle));
    ASSERT_TRUE(FStage->WaitForJobs(1));
    EXPECT_TRUE(FStage->Job(0) == bytes);
    EXPECT_EQ(FStage->LastJobTitle(), "Quillmar Print Job");
}

TEST_F(SpoolerContract, APrinterTheSpoolerDoesNotKnowIsAnInvalidPrinterName) {
    TPrinterHandle handle = 0;
    EXPECT_FALSE(FApi.OpenPrinterA("NoSuchPrinter", handle));
    EXPECT_EQ(FApi.GetLastError(), static_cast<uint32_t>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_FALSE(FApi.LastErrorText().empty());
}

TEST_F(SpoolerContract, AHandleTheSpoolerNeverGaveIsInvalid) {
    // Starts at 1, so the check for 0 shows that the failing call itself cleared the count.
    uint32_t written = 1;
    EXPECT_FALSE(FApi.WritePrinter(0, "x", 1, written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(FApi.GetLastError(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
}

} // namespace
