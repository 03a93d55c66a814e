#include "platform/posix/IppRequests.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(state, c.State);
    }
    const TIpp none(ippNew());
    int state = -1;
    EXPECT_FALSE(JobEndedUnprinted(none.get(), state));
    EXPECT_EQ(state, 0);
}

} // namespace
