#include "destinations/PrinterWindows.h"
#include "CapturePrinter.h"
#include "jobs/MacroJob.h"
#include "support/PrivateCupsd.h"
#include "support/ScriptedSpooler.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

TEST(PrinterWindows, ChannelDocumentNeedsNoPage) {
    TScriptedSpooler spooler;
    TPrinterWindows destination("Office");
    ASSERT_TRUE(destination.Open());
    EXPECT_TRUE(destination.Open()); // already open: no second document
    WriteString(destination, "abc");
    destination.Close();
    EXPECT_EQ(spooler.Calls,
              (Calls{"OpenPrinter Office", "StartDoc2 42", "Write 3", "EndDoc", "ClosePrinter"}));
    const TDocInfo2& info = spooler.Channel.at(0);
    EXPECT_STREQ(info.pDocName, "Quillmar Print Job");
    EXPECT_EQ(info.pOutputFile, nullptr);
    EXPECT_STREQ(info.pDatatype, "RAW");
    EXPECT_EQ(info.dwMode, DI_CHANNEL);
    EXPECT_EQ(info.JobId, 1u);
}

TEST(PrinterWindows, RefusedChannelFallsBackToOnePlainPage) {
    TScriptedSpooler spooler;
    spooler.RefuseChannel = true;
    TPrinterWindows destination("Office");
    ASSERT_TRUE(destination.Open());
    EXPECT_TRUE(destination.PageStarted());
    destination.Close();
    EXPECT_EQ(spooler.Calls, (Calls{"OpenPrinter Office", "StartDoc2 42", "StartDoc1 42",
                                    "StartPage", "EndPage", "EndDoc", "ClosePrinter"}));
    EXPECT_STREQ(spooler.Plain.at(0).pDocName, "Quillmar Print Job");
    EXPECT_STREQ(spooler.Plain.at(0).pDatatype, "RAW");
    EXPECT_EQ(spooler.Plain.at(0).pOutputFile, nullptr);
}

TEST(PrinterWindows, UnknownPrinterOrRefusedDocumentGivesFalse) {
    TScriptedSpooler spooler;
    TPrinterWindows unknown("Nowhere");
    EXPECT_FALSE(unknown.Open());
    EXPECT_EQ(spooler.Calls, (Calls{"OpenPrinter Nowhere"}));

    spooler.Calls.clear();
    spooler.RefuseChannel = spooler.RefusePlain = true;
    TPrinterWindows refused("Office");
    EXPECT_FALSE(refused.Open());
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(spooler.Calls,
              (Calls{"OpenPrinter Office", "StartDoc2 42", "StartDoc1 42", "ClosePrinter"}));
}

TEST(PrinterWindows, WritesReportWhatTheSpoolerTookAndNeverRaise) {
    TScriptedSpooler spooler;
    TPrinterWindows destination("Office");
    ASSERT_TRUE(destination.Open());
    int32_t done = -1;
    spooler.TakeAtMost = 2;
    destination.Write("abcd", 4, done);
    EXPECT_EQ(done, 2);
    spooler.FailWrites = true;
    destination.Write("abcd", 4, done);
    EXPECT_EQ(done, 0);
    destination.Close();
}

class CupsSpoolerTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CUPSD(FCupsd);
        ASSERT_TRUE(FCupsd.AddRawQueue("capture", FPrinter.Port()));
    }
    TPrivateCupsd FCupsd;
    TCapturePrinter FPrinter;
};

TEST_F(CupsSpoolerTest, BytesAndMacroArriveUnchangedThroughARawQueue) {
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char>((i * 7 + i / 251) & 0xff);
    TPrinterWindows destination("capture");
    ASSERT_TRUE(destination.Open());
    for (size_t at = 0; at < bytes.size();) {
        int32_t done = 0;
        const auto n = static_cast<int32_t>(std::min<size_t>(1024, bytes.size() - at));
        destination.Write(bytes.data() + at, n, done);
        ASSERT_GT(done, 0);
        at += static_cast<size_t>(done);
    }
    destination.Close();
    ASSERT_TRUE(FPrinter.WaitForJobs(1));
    EXPECT_EQ(FPrinter.Jobs().at(0), bytes);
    EXPECT_EQ(FCupsd.LastJobTitle("capture"), "Quillmar Print Job");

    TPrinterWindows macro("capture");
    ASSERT_TRUE(macro.Open());
    SendMacro(macro, 5);
    macro.Close();
    ASSERT_TRUE(FPrinter.WaitForJobs(2));
    EXPECT_EQ(FPrinter.Jobs().at(1), MacroInvocation(5));
}

TEST_F(CupsSpoolerTest, EmptyDocumentStartsAndEnds) {
    TPrinterWindows destination("capture");
    ASSERT_TRUE(destination.Open());
    destination.Close();
    EXPECT_EQ(FCupsd.JobCount("capture"), 1);
}

TEST_F(CupsSpoolerTest, UnknownPrinterOpensNothingAndCreatesNoJob) {
    TPrinterWindows destination("no-such-queue");
    EXPECT_FALSE(destination.Open());
    TPrinterWindows empty("");
    EXPECT_FALSE(empty.Open());
    EXPECT_EQ(FCupsd.JobCount(""), 0);
}

TEST_F(CupsSpoolerTest, PrinterListHoldsTheQueue) {
    const auto printers = RealSpoolerApi().Printers();
    EXPECT_NE(std::find(printers.begin(), printers.end(), "capture"), printers.end());
}

} // namespace
