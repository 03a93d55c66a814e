/*
 * Builds IPP answers in memory and checks what the readers make of them, so no print server is
 * needed. Each table row becomes one fresh message holding only the attributes that row asks for,
 * which is then given to the function under test. Rows that leave an attribute out pin down the
 * defaults: a job without a state counts as pending, and a printer that says nothing counts as
 * idle and accepting.
 */
#include "platform/posix/IppRequests.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(IppRequests, OnlyACanceledOrAbortedJobEndedWithoutPrinting) {
    const struct {
        ipp_jstate_t State;
        bool Unprinted;
    } cases[] = {{IPP_JSTATE_PENDING, false},    {IPP_JSTATE_HELD, false},
                 {IPP_JSTATE_PROCESSING, false}, {IPP_JSTATE_STOPPED, false},
                 {IPP_JSTATE_CANCELED, true},    {IPP_JSTATE_ABORTED, true},
                 {IPP_JSTATE_COMPLETED, false}};
    for (const auto& c : cases) {
        const TIpp answer(ippNew());
        ippAddInteger(answer.get(), IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", c.State);
        int state = 0;
        EXPECT_EQ(JobEndedUnprinted(answer.get(), state), c.Unprinted) << c.State;
        // The state comes back through the reference whatever the result is, so a caller can use
        // it after false as well.
        EXPECT_EQ(state, c.State);
    }
    const TIpp none(ippNew());
    // Starting from -1 shows that the function writes the variable even when the answer has no
    // job-state: it must become 0, not keep its old value.
    int state = -1;
    EXPECT_FALSE(JobEndedUnprinted(none.get(), state));
    EXPECT_EQ(state, 0);
}

TEST(IppRequests, JobStatusReadsEveryStateWithItsReasonsAndWords) {
    const struct {
        int State; // 0: the answer has none
        TSpoolJobState Expected;
    } cases[] = {{IPP_JSTATE_PENDING, TSpoolJobState::Pending},
                 {IPP_JSTATE_HELD, TSpoolJobState::Held},
                 {IPP_JSTATE_PROCESSING, TSpoolJobState::Processing},
                 {IPP_JSTATE_STOPPED, TSpoolJobState::Stopped},
                 {IPP_JSTATE_CANCELED, TSpoolJobState::Cancelled},
                 {IPP_JSTATE_ABORTED, TSpoolJobState::Aborted},
                 {IPP_JSTATE_COMPLETED, TSpoolJobState::Completed},
                 {0, TSpoolJobState::Pending}};
    for (const auto& c : cases) {
        const TIpp answer(ippNew());
        // Job states in IPP start at 3, so 0 is free to mean that the attribute is left out.
        if (c.State != 0)
            ippAddInteger(answer.get(), IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", c.State);
        // "none" is the keyword for having no reason. Sending it beside a real one shows that it
        // is dropped entry by entry: two values go in and one comes out.
        static const char* const reasons[] = {"none", "job-hold-until-specified"};
        ippAddStrings(answer.get(), IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", 2, nullptr,
                      reasons);
        ippAddString(answer.get(), IPP_TAG_JOB, IPP_TAG_TEXT, "job-printer-state-message", nullptr,
                     "Waiting for printer");
        const TSpoolJobStatus status = JobStatusOf(answer.get());
        EXPECT_EQ(status.State, c.Expected) << c.State;
        EXPECT_EQ(status.Reasons, std::vector<std::string>{"job-hold-until-specified"}) << c.State;
        EXPECT_EQ(status.Message, "Waiting for printer") << c.State;
    }
}

TEST(IppRequests, PrinterStatusReadsEveryStateAcceptanceAndReasons) {
    const struct {
        int State;     // 0: the answer has none
        int Accepting; // -1: the answer does not say
        std::vector<std::string> Reasons;
        TSpoolPrinterState Expected;
        bool ExpectAccepting;
    } cases[] = {
        {IPP_PSTATE_IDLE, 1, {"none"}, TSpoolPrinterState::Idle, true},
        {IPP_PSTATE_PROCESSING,
         1,
         {"media-empty-error", "toner-low-warning"},
         TSpoolPrinterState::Processing,
         true},
        {IPP_PSTATE_STOPPED, 0, {"paused"}, TSpoolPrinterState::Stopped, false},
        {0, -1, {}, TSpoolPrinterState::Idle, true},
    };
    for (const auto& c : cases) {
        const TIpp answer(ippNew());
        if (c.State != 0)
            ippAddInteger(answer.get(), IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", c.State);
        // With -1 the attribute is not added at all, which differs from adding it as false: the
        // missing attribute must read as accepting, the false one as not accepting.
        if (c.Accepting >= 0)
            ippAddBoolean(answer.get(), IPP_TAG_PRINTER, "printer-is-accepting-jobs",
                          static_cast<char>(c.Accepting));
        // These pointers borrow the text of the strings in the table, which stays unchanged while
        // the message is built.
        std::vector<const char*> reasons;
        for (const std::string& reason : c.Reasons)
            reasons.push_back(reason.c_str());
        if (!reasons.empty())
            ippAddStrings(answer.get(), IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons",
                          static_cast<int>(reasons.size()), nullptr, reasons.data());
        ippAddString(answer.get(), IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr,
                     "Paused");
        const TSpoolPrinterStatus status = PrinterStatusOf(answer.get());
        EXPECT_EQ(status.State, c.Expected) << c.State;
        EXPECT_EQ(status.AcceptingJobs, c.ExpectAccepting) << c.State;
        // The expected list is the row's own list without "none", in the same order: {"none"}
        // becomes empty, while the two media and toner reasons stay as they are.
        std::vector<std::string> expected = c.Reasons;
        std::erase(expected, std::string("none"));
        EXPECT_EQ(status.Reasons, expected) << c.State;
        EXPECT_EQ(status.Message, "Paused") << c.State;
    }
}

} // namespace
