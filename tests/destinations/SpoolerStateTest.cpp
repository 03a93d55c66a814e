/*
 * Checks how a print job's fate is judged from what the spooler says of the job and its printer.
 * The scripted tests feed in chosen answers and cover two paths: Close on a destination, which
 * grades the job once as it ends, and AwaitSpooledJob, which asks again until the job ends, the
 * bound passes or the wait hook gives up. The fixture tests at the end put the same calls to a
 * private cupsd whose queue prints to a capture printer. There the job number from Close's outcome
 * links the two paths.
 */
#include "destinations/SpoolerState.h"
#include "CapturePrinter.h"
#include "destinations/PrinterWindows.h"
#include "platform/Waits.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"
#include "support/PrivateCupsd.h"
#include "support/ScriptedSpooler.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using TJob = TSpoolJobState;
using TPrinter = TSpoolPrinterState;

TSpoolJobStatus Job(TJob state, std::vector<std::string> reasons = {}, std::string message = {}) {
    return {state, std::move(reasons), std::move(message)};
}

// The fixed true is AcceptingJobs, so a scripted printer takes jobs even when it is Stopped.
TSpoolPrinterStatus Printer(TPrinter state, std::vector<std::string> reasons = {},
                            std::string message = {}) {
    return {state, true, std::move(reasons), std::move(message)};
}

// Close asks where the job stands before it releases the printer, and keeps the job number.
TEST(SpoolerState, CloseGradesTheJobByItsStateAndItsPrinters) {
    // A detail is a label, then the reasons in parentheses, then the message after a colon. A
    // stopped printer with the reason paused reads as a disabled queue: the reason is dropped, and
    // so is the message "Paused", while "Toner change" is kept. Pending on an idle printer counts
    // as Delivered here, whereas AwaitSpooledJob grades a job still pending at its bound as
    // Queued.
    const struct {
        TSpoolJobStatus Job;
        TSpoolPrinterStatus Printer;
        TJobGrade Grade;
        std::string Detail;
    } cases[] = {
        {Job(TJob::Pending), Printer(TPrinter::Idle), TJobGrade::Delivered, ""},
        {Job(TJob::Processing), Printer(TPrinter::Processing), TJobGrade::Delivered, ""},
        {Job(TJob::Completed), Printer(TPrinter::Idle), TJobGrade::Delivered, ""},
        {Job(TJob::Pending), Printer(TPrinter::Stopped, {"paused"}, "Paused"), TJobGrade::Queued,
         "queue disabled"},
        {Job(TJob::Pending), Printer(TPrinter::Stopped, {"paused"}, "Toner change"),
         TJobGrade::Queued, "queue disabled: Toner change"},
        {Job(TJob::Processing), Printer(TPrinter::Stopped, {"offline-report"}, "Not answering"),
         TJobGrade::Queued, "printer stopped (offline-report): Not answering"},
        {Job(TJob::Held, {"job-hold-until-specified"}), Printer(TPrinter::Idle), TJobGrade::Queued,
         "job held (job-hold-until-specified)"},
        {Job(TJob::Stopped, {}, "Backend failed"), Printer(TPrinter::Idle), TJobGrade::Queued,
         "job stopped: Backend failed"},
    };
    for (const auto& c : cases) {
        // A new spooler for each case starts with empty call records, and being declared before
        // the destination it outlives it.
        TScriptedSpooler spooler;
        spooler.JobStates = {c.Job};
        spooler.PrinterStatus = c.Printer;
        TPrinterWindows destination("Office");
        ASSERT_TRUE(destination.Open());
        // The job needs some bytes, because Close does not ask about an empty one.
        WriteString(destination, "abc");
        destination.Close();
        const TJobOutcome outcome = destination.Outcome();
        EXPECT_EQ(outcome.Grade, c.Grade) << c.Detail;
        EXPECT_EQ(outcome.Detail, c.Detail);
        EXPECT_EQ(outcome.JobId, 7u) << c.Detail;
        // Exactly one entry: Close looks once and does not poll.
        EXPECT_EQ(spooler.JobsAsked, std::vector<uint32_t>{7}) << c.Detail;
        EXPECT_EQ(spooler.Calls.back(), "ClosePrinter") << c.Detail;
    }
}

TEST(SpoolerState, CloseRaisesForAJobEndedUnprintedAndNeverAsksAboutAnEmptyOne) {
    // Both ends without print make Close throw instead of returning a grade, so the caller can't
    // take the job for sent. The state's name and the reasons go into the message.
    for (const TJob ended : {TJob::Cancelled, TJob::Aborted}) {
        TScriptedSpooler spooler;
        spooler.JobStates = {Job(ended, {"job-canceled-by-user"})};
        TPrinterWindows destination("Office");
        ASSERT_TRUE(destination.Open());
        WriteString(destination, "abc");
        EXPECT_EQ(MessageOf([&] { destination.Close(); }),
                  std::string("Error EndDoc Office. Not printed: job ") + SpoolJobStateName(ended) +
                      " (job-canceled-by-user) (63)");
        // The throw must not leave the destination open.
        EXPECT_FALSE(destination.IsOpen());
    }
    // Nothing is written this time. The script would answer Cancelled, so a Close that did ask
    // would raise; Delivered and an empty JobsAsked show that it didn't.
    TScriptedSpooler spooler;
    spooler.JobStates = {Job(TJob::Cancelled)};
    TPrinterWindows destination("Office");
    ASSERT_TRUE(destination.Open());
    destination.Close();
    EXPECT_EQ(destination.Outcome().Grade, TJobGrade::Delivered);
    EXPECT_TRUE(spooler.JobsAsked.empty());
}

TEST(SpoolerState, AwaitEndsAtTheSchedulersVerdictOrAtTheBound) {
    // A bound of zero gives the verdict on the job as it stands now; the 1 ms poll keeps the cases
    // with several states short.
    const milliseconds atOnce(0), poll(1);
    // States are the spooler's successive answers. Ended tells a final state from a wait that ran
    // out: completed, aborted and cancelled end it, held, pending and processing don't. A job
    // still processing at the bound is Delivered with no detail, and a disabled queue is named in
    // place of the job's own printer-stopped reason.
    const struct {
        const char* What;
        std::vector<TSpoolJobStatus> States;
        TSpoolPrinterStatus Printer;
        milliseconds Bound;
        TJobGrade Grade;
        bool Ended;
        std::string Detail;
    } cases[] = {
        {"completed after processing",
         {Job(TJob::Pending), Job(TJob::Processing), Job(TJob::Completed)},
         Printer(TPrinter::Idle),
         milliseconds(60000),
         TJobGrade::Delivered,
         true,
         "completed by the scheduler"},
        {"aborted",
         {Job(TJob::Processing), Job(TJob::Aborted, {"aborted-by-system"})},
         Printer(TPrinter::Idle),
         milliseconds(60000),
         TJobGrade::Failed,
         true,
         "job aborted (aborted-by-system)"},
        {"cancelled",
         {Job(TJob::Cancelled)},
         Printer(TPrinter::Idle),
         milliseconds(60000),
         TJobGrade::Failed,
         true,
         "job cancelled"},
        {"held at the bound",
         {Job(TJob::Held, {"job-hold-until-specified"})},
         Printer(TPrinter::Idle),
         atOnce,
         TJobGrade::Queued,
         false,
         "job held (job-hold-until-specified)"},
        {"pending at the bound",
         {Job(TJob::Pending)},
         Printer(TPrinter::Processing),
         atOnce,
         TJobGrade::Queued,
         false,
         "job pending"},
        {"pending on a disabled queue",
         {Job(TJob::Pending, {"printer-stopped"})},
         Printer(TPrinter::Stopped, {"paused"}),
         atOnce,
         TJobGrade::Queued,
         false,
         "queue disabled"},
        {"processing at the bound",
         {Job(TJob::Processing)},
         Printer(TPrinter::Processing),
         atOnce,
         TJobGrade::Delivered,
         false,
         ""},
    };
    for (const auto& c : cases) {
        TScriptedSpooler spooler;
        spooler.JobStates = c.States;
        spooler.PrinterStatus = c.Printer;
        const TSpoolVerdict verdict = AwaitSpooledJob("Office", 12, c.Bound, poll);
        EXPECT_EQ(verdict.Outcome.Grade, c.Grade) << c.What;
        EXPECT_EQ(verdict.Outcome.Detail, c.Detail) << c.What;
        EXPECT_EQ(verdict.Outcome.JobId, 12u) << c.What;
        EXPECT_EQ(verdict.Ended, c.Ended) << c.What;
        // The last scripted state must be the one reported, so "completed after processing" passes
        // only if the wait went on through Pending and Processing.
        EXPECT_EQ(verdict.State, c.States.back().State) << c.What;
        EXPECT_EQ(spooler.Calls.back(), "ClosePrinter") << c.What;
    }
}

TEST(SpoolerState, AwaitIsGivenUpByTheHookAndProvesNothingOfAJobTheSpoolerForgot) {
    TScriptedSpooler spooler;
    spooler.JobStates = {Job(TJob::Processing)};
    {
        // The job stays in Processing and the bound is a minute away, so the hook's third call is
        // what ends the wait. The block ends the hook's life before the awaits below.
        TGiveUpHook hook(3);
        EXPECT_EQ(MessageOf([] { AwaitSpooledJob("Office", 12, milliseconds(60000)); }),
                  "Canceled by user");
        EXPECT_EQ(hook.Calls(), 3);
    }
    // A job the spooler no longer knows is no proof of failure: the grade stays Delivered, and
    // Known is false so the caller can tell this from a confirmed end.
    spooler.JobUnknown = true;
    const TSpoolVerdict verdict = AwaitSpooledJob("Office", 12, milliseconds(60000));
    EXPECT_FALSE(verdict.Known);
    EXPECT_EQ(verdict.Outcome.Grade, TJobGrade::Delivered);
    // An unknown printer, unlike an unknown job, is an error and raises.
    EXPECT_EQ(MessageOf([] { AwaitSpooledJob("Nowhere", 12, milliseconds(60000)); }),
              "Error Open Nowhere. The printer name is invalid (1801)");
}

TEST(SpoolerState, OnlyReasonsAPersonMustSeeToNeedAttention) {
    // Reasons are kept whole, suffix included, and in their order. A bare reason such as media-jam
    // counts like one ending in -error, and a -warning is dropped. A -report is dropped too, as
    // with media-needed-report, except for offline-report.
    const struct {
        std::vector<std::string> Reasons;
        std::vector<std::string> Attention;
    } cases[] = {
        {{}, {}},
        {{"media-empty-error", "toner-low-warning"}, {"media-empty-error"}},
        {{"media-jam", "door-open-error", "cover-open"},
         {"media-jam", "door-open-error", "cover-open"}},
        {{"offline-report", "media-empty-warning", "media-needed-report"}, {"offline-report"}},
        {{"paused", "connecting-to-device", "toner-empty-error"}, {"toner-empty-error"}},
        {{"marker-supply-empty-error", "output-area-full"},
         {"marker-supply-empty-error", "output-area-full"}},
    };
    for (const auto& c : cases) {
        TSpoolPrinterStatus printer;
        printer.Reasons = c.Reasons;
        EXPECT_EQ(AttentionReasons(printer), c.Attention) << testing::PrintToString(c.Reasons);
    }
}

// Runs a real scheduler with one raw queue, "capture", pointed at the port of the fixture's own
// printer.
class SpoolerStateCupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CUPSD(FCupsd);
        ASSERT_TRUE(FCupsd.AddRawQueue("capture", FPrinter.Port()));
    }
    // One job of a few bytes through the destination; its outcome.
    TJobOutcome SendOne() {
        TPrinterWindows destination("capture");
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_TRUE(destination.Open());
        WriteString(destination, PatternBytes(3000));
        destination.Close();
        return destination.Outcome();
    }
    TPrivateCupsd FCupsd;
    TCapturePrinter FPrinter;
};

TEST_F(SpoolerStateCupsTest, AJobTheSchedulerHoldsIsQueuedWithTheReasonUntilCancelled) {
    const struct {
        const char* What;
        bool Disable;
        std::string Detail;
    } cases[] = {{"disabled queue", true, "queue disabled"},
                 {"held job", false, "job held (job-hold-until-specified)"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.Disable ? FCupsd.Disable("capture") : FCupsd.HoldNewJobs("capture"));
        const TJobOutcome outcome = SendOne();
        EXPECT_EQ(outcome.Grade, TJobGrade::Queued) << c.What;
        EXPECT_EQ(outcome.Detail, c.Detail) << c.What;
        // The number Close kept must be the scheduler's own, as the await and the cancel below
        // rely on it.
        ASSERT_EQ(static_cast<int>(outcome.JobId), FCupsd.ActiveJobId("capture")) << c.What;
        const TSpoolVerdict held = AwaitSpooledJob("capture", outcome.JobId, milliseconds(0));
        EXPECT_EQ(held.Outcome.Grade, TJobGrade::Queued) << c.What;
        EXPECT_EQ(held.Outcome.Detail, c.Detail) << c.What;
        // The last argument, 0, cancels without purging, so the scheduler still has the job to
        // report as Cancelled. It also clears the queue's active job before the next case.
        ASSERT_EQ(cupsCancelJob2(CUPS_HTTP_DEFAULT, "capture", static_cast<int>(outcome.JobId), 0),
                  IPP_STATUS_OK);
        const TSpoolVerdict cancelled = AwaitSpooledJob("capture", outcome.JobId, milliseconds(0));
        EXPECT_EQ(cancelled.Outcome.Grade, TJobGrade::Failed) << c.What;
        EXPECT_EQ(cancelled.State, TJob::Cancelled) << c.What;
        EXPECT_TRUE(cancelled.Ended) << c.What;
    }
    // Neither job got as far as the printer, not even as an empty connection.
    EXPECT_EQ(FPrinter.ConnectionCount(), 0u);
}

TEST_F(SpoolerStateCupsTest, AJobToAnEnabledQueueIsDeliveredThenCompleted) {
    const TJobOutcome outcome = SendOne();
    EXPECT_EQ(outcome.Grade, TJobGrade::Delivered);
    EXPECT_GT(outcome.JobId, 0u);
    // The minute is only an upper limit; the wait returns as soon as the job is completed.
    const TSpoolVerdict verdict = AwaitSpooledJob("capture", outcome.JobId, milliseconds(60000));
    EXPECT_TRUE(verdict.Ended);
    EXPECT_EQ(verdict.State, TJob::Completed);
    EXPECT_EQ(verdict.Outcome.Detail, "completed by the scheduler");
    ASSERT_TRUE(FPrinter.WaitForJobs(1));
    // The queue is raw, so the 3000 bytes must arrive unchanged.
    EXPECT_EQ(FPrinter.Jobs().at(0), PatternBytes(3000));
}

TEST_F(SpoolerStateCupsTest, ThePrintersStateAndReasonsAreTheSchedulers) {
    EXPECT_EQ(SpoolerPrinterStatus("capture").State, TPrinter::Idle);
    ASSERT_TRUE(FCupsd.SetReasons("capture", "media-empty-error"));
    ASSERT_TRUE(FCupsd.Disable("capture"));
    ASSERT_TRUE(FCupsd.RejectJobs("capture"));
    const TSpoolPrinterStatus status = SpoolerPrinterStatus("capture");
    EXPECT_EQ(status.State, TPrinter::Stopped);
    EXPECT_FALSE(status.AcceptingJobs);
    // Disabling the queue adds "paused" to the reasons, which the next check finds in the full
    // list, but it isn't one that needs attention.
    EXPECT_EQ(AttentionReasons(status), std::vector<std::string>{"media-empty-error"});
    EXPECT_NE(std::find(status.Reasons.begin(), status.Reasons.end(), "paused"),
              status.Reasons.end());
    // Finding the text at position 0 checks only the start of the message, leaving the scheduler's
    // own wording open.
    EXPECT_EQ(MessageOf([] {
                  SpoolerPrinterStatus("no-such-queue");
              }).rfind("Error Open no-such-queue. ", 0),
              0u);
}

} // namespace
