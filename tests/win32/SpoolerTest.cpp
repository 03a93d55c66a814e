#include "platform/Spooler.h"
#include "destinations/PrinterWindows.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/Waits.h"
#include "platform/win32/Win32JobState.h"
#include "platform/win32/Win32SpoolStatus.h"
#include "support/Stage.h"
#include "support/WinTemp.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include <windows.h>
#include <winspool.h>

// The spooler destination through Wine's spooler, which hands each document to the tests'
// private cupsd; the raw queue KestrolynRaw leads to a capture printer of the test's own. What
// every spooler backend promises is in tests/contract/SpoolerContract.cpp.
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
    // Wine's spooler hands the job to the scheduler at once: taken, numbered, not held.
    EXPECT_EQ(destination.Outcome().Grade, TJobGrade::Delivered);
    EXPECT_NE(destination.Outcome().JobId, 0u);
    ASSERT_EQ(FStage.WaitForJobs(FPrinter, 1, 30000), 1u);
    EXPECT_EQ(FStage.Job(FPrinter, 0), bytes);
    const auto [jobs, title] = FStage.QueueJobs(Queue);
    EXPECT_EQ(jobs, jobsBefore + 1);
    EXPECT_EQ(title, "Quillmar Print Job");
}

// The spooler's code goes through unchanged, with FormatMessage's words for it (Wine's differ
// from Windows'), in the destination's error. (That every spooler refuses the name with 1801 and
// some text is in tests/contract/SpoolerContract.cpp.)
TEST_F(Win32Spooler, APrinterTheSpoolerDoesNotKnowRaisesItsCodeAndText) {
    ISpoolerApi& spooler = SpoolerApi();
    TPrinterHandle handle = 0;
    EXPECT_FALSE(spooler.OpenPrinterA("NoSuchPrinter", handle));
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

// GetPrinter's level 2 answers for a printer of the spooler; a job it never had is unknown.
TEST_F(Win32Spooler, ThePrintersStateIsAskedAndAnUnknownJobFails) {
    ISpoolerApi& spooler = SpoolerApi();
    TPrinterHandle handle = 0;
    ASSERT_TRUE(spooler.OpenPrinterA(Queue, handle));
    TSpoolPrinterStatus printer;
    printer.AcceptingJobs = false;
    EXPECT_TRUE(spooler.GetPrinterA(handle, printer)) << spooler.GetLastError();
    EXPECT_TRUE(printer.AcceptingJobs);
    TSpoolJobStatus job;
    EXPECT_FALSE(spooler.GetJobA(handle, 999999, job));
    EXPECT_NE(spooler.GetLastError(), 0u);
    spooler.ClosePrinter(handle);
}

// After the end of its document, a job the printer holds up (in error, offline, out of paper)
// is waited for, as the spooler itself waits for the printer; only a deleted job and one its
// driver cannot print (blocked) are lost. Wine's spooler hands every job on at once, so its
// statuses are played here as Windows reports them.
TEST(Win32JobState, AHeldUpJobIsWaitedForAndOnlyADeletedOrBlockedOneIsLost) {
    const std::optional<uint32_t> gone;
    const struct {
        const char* Name;
        std::vector<std::optional<uint32_t>> Statuses; // the last one stays
        bool GiveUp;                                   // the hook abandons the wait
        uint32_t Result;
    } cases[] = {
        {"printing", {JOB_STATUS_PRINTING}, false, 0},
        {"left the spooler", {gone}, false, 0},
        {"in error, then printing",
         {JOB_STATUS_ERROR | JOB_STATUS_PRINTING, JOB_STATUS_ERROR, JOB_STATUS_PRINTING},
         false,
         0},
        {"offline, then gone", {JOB_STATUS_OFFLINE, gone}, false, 0},
        {"deleted", {JOB_STATUS_DELETED}, false, ERROR_PRINT_CANCELLED},
        {"blocked: the driver cannot print it",
         {JOB_STATUS_BLOCKED_DEVQ},
         false,
         ERROR_PRINT_CANCELLED},
        {"printing, then blocked and in error",
         {JOB_STATUS_PRINTING | JOB_STATUS_ERROR, JOB_STATUS_BLOCKED_DEVQ | JOB_STATUS_ERROR},
         false,
         ERROR_PRINT_CANCELLED},
        {"out of paper, then deleting",
         {JOB_STATUS_PAPEROUT, JOB_STATUS_ERROR | JOB_STATUS_DELETING},
         false,
         ERROR_PRINT_CANCELLED},
        {"in error to the limit", {JOB_STATUS_ERROR}, false, ERROR_NOT_READY},
        {"offline to the limit", {JOB_STATUS_OFFLINE}, false, ERROR_NOT_READY},
        {"out of paper to the limit", {JOB_STATUS_PAPEROUT}, false, ERROR_OUT_OF_PAPER},
        {"in error, given up", {JOB_STATUS_ERROR}, true, ERROR_OPERATION_ABORTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        size_t reads = 0;
        const auto status = [&] { return c.Statuses[std::min(reads++, c.Statuses.size() - 1)]; };
        TScopedWaitHook hook(
            [&] { return c.GiveUp ? TWaitVerdict::Abandon : TWaitVerdict::Continue; });
        // Statuses that end on their own are read to their last; the others meet the limit.
        const bool ends = c.Result == 0 || c.Result == ERROR_PRINT_CANCELLED;
        const auto limit = ends ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(50);
        EXPECT_EQ(AwaitJobTaken(status, limit), c.Result);
        if (ends) {
            EXPECT_EQ(reads, c.Statuses.size());
        }
    }
}

// The status bits Windows reports, read as the scheduler's states and reasons elsewhere.
TEST(Win32SpoolStatus, JobAndPrinterBitsReadAsStatesAndReasons) {
    const struct {
        uint32_t Status;
        TSpoolJobState State;
    } jobs[] = {
        {0, TSpoolJobState::Pending},
        {JOB_STATUS_SPOOLING, TSpoolJobState::Processing},
        {JOB_STATUS_PRINTING, TSpoolJobState::Processing},
        {JOB_STATUS_PAUSED, TSpoolJobState::Held},
        {JOB_STATUS_PAPEROUT | JOB_STATUS_PRINTING, TSpoolJobState::Stopped},
        {JOB_STATUS_OFFLINE, TSpoolJobState::Stopped},
        {JOB_STATUS_BLOCKED_DEVQ | JOB_STATUS_ERROR, TSpoolJobState::Aborted},
        {JOB_STATUS_PRINTED, TSpoolJobState::Completed},
        {JOB_STATUS_COMPLETE, TSpoolJobState::Completed},
        {JOB_STATUS_DELETING | JOB_STATUS_PRINTING, TSpoolJobState::Cancelled},
        {JOB_STATUS_DELETED, TSpoolJobState::Cancelled},
    };
    for (const auto& c : jobs)
        EXPECT_EQ(SpoolJobStatusOf(c.Status).State, c.State) << c.Status;
    EXPECT_EQ(SpoolJobStatusOf(JOB_STATUS_PAUSED).Reasons,
              std::vector<std::string>{"job-hold-until-specified"});
    EXPECT_EQ(SpoolJobStatusOf(JOB_STATUS_BLOCKED_DEVQ).Reasons,
              std::vector<std::string>{"document-unprintable-error"});

    const struct {
        uint32_t Status, Attributes;
        TSpoolPrinterState State;
        bool Accepting;
        std::vector<std::string> Reasons;
    } printers[] = {
        {0, 0, TSpoolPrinterState::Idle, true, {}},
        {PRINTER_STATUS_PRINTING, 0, TSpoolPrinterState::Processing, true, {}},
        {PRINTER_STATUS_PAUSED, 0, TSpoolPrinterState::Stopped, true, {"paused"}},
        {0, PRINTER_ATTRIBUTE_WORK_OFFLINE, TSpoolPrinterState::Stopped, true, {"offline-report"}},
        {PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_TONER_LOW,
         0,
         TSpoolPrinterState::Idle,
         true,
         {"media-empty-error", "toner-low-warning", "door-open-error"}},
        {PRINTER_STATUS_PENDING_DELETION | PRINTER_STATUS_PAPER_JAM,
         0,
         TSpoolPrinterState::Idle,
         false,
         {"media-jam-error"}},
    };
    for (const auto& c : printers) {
        const TSpoolPrinterStatus status = SpoolPrinterStatusOf(c.Status, c.Attributes);
        EXPECT_EQ(status.State, c.State) << c.Status;
        EXPECT_EQ(status.AcceptingJobs, c.Accepting) << c.Status;
        EXPECT_EQ(status.Reasons, c.Reasons) << c.Status;
    }
}
