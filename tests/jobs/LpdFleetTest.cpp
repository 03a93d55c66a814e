#include "LpdServer.h"
#include "jobs/Fleet.h"
#include "platform/Sha256.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"

#include <gtest/gtest.h>

namespace {

// LPD queues built by the one factory from their typed names: each gets the fleet's jobs whole
// and in order, and a queue that refuses fails its job with none of its bytes counted, since a
// server drops a job it did not acknowledge.
TEST(LpdFleet, EveryQueueGetsTheJobsAndARefusalCountsNoBytes) {
    TTempDir dir;
    const std::string a = PatternBytes(100000, 1), b = PatternBytes(3000, 2);
    TLpdServer good;
    TLpdServer refusing({TLpdStep::DataFile, TLpdReaction::Refuse, '\x01', "no space"});
    TFleetPlan plan;
    plan.Destinations = {"lpd://" + good.Queue("raw"), "LPD://" + refusing.Queue("raw")};
    plan.Jobs = {TJobRequest::File(dir.Write("a.prn", a)),
                 TJobRequest::File(dir.Write("b.prn", b))};
    plan.Parallel = 2;
    const std::vector<TFleetResult> results = TFleet(plan).Run();
    ASSERT_EQ(results.size(), 4u);
    for (const TFleetResult& result : results) {
        const bool fromGood = result.DestinationIndex == 0;
        const std::string& bytes = result.JobIndex == 0 ? a : b;
        if (fromGood) {
            EXPECT_EQ(result.Grade, TJobGrade::Delivered) << result.Error;
            EXPECT_EQ(result.Bytes, static_cast<int64_t>(bytes.size()));
            EXPECT_EQ(result.Sha256, Sha256Hex(bytes));
        } else if (result.JobIndex == 0) {
            EXPECT_EQ(result.Grade, TJobGrade::Failed);
            EXPECT_NE(result.Error.find("answered byte 1 and \"no space\""), std::string::npos)
                << result.Error;
            EXPECT_EQ(result.Bytes, 0);
        } else {
            EXPECT_FALSE(result.Started); // after a failed job, the printer's next is not sent
        }
    }
    ASSERT_TRUE(good.WaitForJobs(2));
    const std::vector<TLpdJob> jobs = good.Jobs();
    EXPECT_TRUE(jobs.at(0).Data == a);
    EXPECT_TRUE(jobs.at(1).Data == b);
}

} // namespace
