#include "LpdServer.h"
#include "destinations/DestinationFactory.h"
#include "destinations/DestinationName.h"
#include "jobs/PrintRun.h"
#include "support/FakeJobObserver.h"
#include "support/MessageOf.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"

#include <gtest/gtest.h>

namespace {

TEST(LpdDestinationName, LpdFormIsParsedAndChecked) {
    const TDestinationName lpd = ParseDestination("LPD://printhost:1515/raw");
    EXPECT_EQ(lpd.Kind, TDestinationName::TKind::Lpd);
    EXPECT_EQ(lpd.Name, "printhost:1515/raw");
    EXPECT_EQ(lpd.PortName(), "lpd://printhost:1515/raw");
    // Written as a file, the same text is a path.
    const TDestinationName file = ParseDestination("file:lpd://printhost/raw");
    EXPECT_EQ(file.Kind, TDestinationName::TKind::Device);
    EXPECT_EQ(file.Name, "./lpd://printhost/raw");
    const struct {
        const char* Typed;
        bool Refused;
    } cases[] = {{"lpd://192.0.2.10/raw", false},
                 {"lpd://[2001:db8::1]:516/lp", false},
                 {"lpd://192.0.2.10", true},
                 {"lpd://192.0.2.10/", true},
                 {"lpd:///raw", true},
                 {"lpd://192.0.2.10/a b", true},
                 {"lpd://192.0.2.10:0/raw", true},
                 {"lpd://2001:db8::1/raw", true}};
    for (const auto& c : cases) {
        bool refused = false;
        try {
            CheckDestination(ParseDestination(c.Typed));
        } catch (const EDestinationError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.Refused) << c.Typed;
    }
}

TEST(LpdDestination, FileJobThroughTheFactoryArrivesWholeAndIsDeliveredNotPrinted) {
    TTempDir dir;
    const std::string bytes = PatternBytes(70000, 3);
    TLpdServer server;
    TFakeJobObserver observer;
    std::vector<std::string> notices;
    TProofOptions proof;
    proof.Check = true;
    proof.Confirm = true;
    proof.Notice = [&](const std::string& text) { notices.push_back(text); };
    const std::optional<TJobOutcome> outcome =
        RunPrint(TJobRequest::File(dir.Write("a.prn", bytes)),
                 ParseDestination("lpd://" + server.Queue("raw")), proof, observer);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->Grade, TJobGrade::Delivered);
    EXPECT_FALSE(outcome->Confirmed);
    EXPECT_NE(outcome->Detail.find("the LPD server holds the job"), std::string::npos);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("does not report the printer's state"), std::string::npos);
    ASSERT_TRUE(server.WaitForJobs(1));
    const TLpdJob job = server.Jobs().at(0);
    EXPECT_TRUE(job.Complete);
    // No PJL around the job: the data file is the file's bytes, nothing else.
    EXPECT_TRUE(job.Data == bytes) << job.Data.size();
}

TEST(LpdDestination, RefusingQueueFailsTheRunWithTheServersAnswer) {
    TTempDir dir;
    TLpdServer server({TLpdStep::ReceiveJob, TLpdReaction::Refuse, '\x01', "unknown queue"});
    TFakeJobObserver observer;
    const std::string outcome = MessageOf([&] {
        RunPrint(TJobRequest::File(dir.Write("a.prn", "x")),
                 ParseDestination("lpd://" + server.Queue("nosuch")), {}, observer);
    });
    EXPECT_NE(outcome.find("/nosuch refused the job at the receive job: it answered byte 1 and "
                           "\"unknown queue\""),
              std::string::npos)
        << outcome;
}

} // namespace
