// kestrolyn-send to spooler:NAME as a user runs it, against a private scheduler: the request id,
// the grade the scheduler's states prove, --confirm, --status and --check.
#include "CapturePrinter.h"
#include "support/ChildProcess.h"
#include "support/PrivateCupsd.h"
#include "support/TempDir.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace {

using Args = std::vector<std::string>;

TProgramRun SendThrough(Args arguments, const std::string& scheduler,
                        std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), KESTROLYN_SEND_BINARY);
    environment.push_back("CUPS_SERVER=" + scheduler);
    return RunToEnd(std::move(arguments), environment);
}

// A scheduler of its own for each case, so that the first job is Office-1.
class SpoolerProof : public ::testing::Test {
protected:
    void SetUp() override { FFile = FDir.Write("a.prn", PatternBytes(3000, 7)); }
    TTempDir FDir;
    std::string FFile;
    TCapturePrinter FPrinter;
};

TEST_F(SpoolerProof, EachJobsRequestIdAndWhatHoldsItAreReported) {
    enum class TSetUp { None, Disable, Hold, Reject };
    const std::string queued = "kestrolyn-send: Office-1 queued: ";
    const struct {
        const char* What;
        TSetUp Setup;
        Args Options;
        int Status;
        std::string Out, Err;
    } cases[] = {
        {"enabled", TSetUp::None, {}, 0, "request id is Office-1 (1 file(s))\n", ""},
        {"disabled",
         TSetUp::Disable,
         {},
         7,
         "request id is Office-1 (1 file(s))\n",
         queued + "queue disabled.\n"},
        {"held",
         TSetUp::Hold,
         {},
         7,
         "request id is Office-1 (1 file(s))\n",
         queued + "job held (job-hold-until-specified)\n"},
        {"macro, disabled",
         TSetUp::Disable,
         {"--macro", "5"},
         7,
         "request id is Office-1 (0 file(s))\n",
         queued + "queue disabled.\n"},
        {"confirmed",
         TSetUp::None,
         {"--confirm"},
         0,
         "request id is Office-1 (1 file(s))\n",
         "kestrolyn-send: Office-1 completed by the scheduler.\n"},
        {"held past the bound",
         TSetUp::Hold,
         {"--confirm", "--confirm-timeout=1"},
         7,
         "request id is Office-1 (1 file(s))\n",
         queued + "job held (job-hold-until-specified)\n"},
        {"rejecting", TSetUp::Reject, {}, 4, "", ""},
    };
    for (const auto& c : cases) {
        TPrivateCupsd cupsd;
        REQUIRE_CUPSD(cupsd);
        ASSERT_TRUE(cupsd.AddRawQueue("Office", FPrinter.Port()));
        if (c.Setup == TSetUp::Disable) {
            ASSERT_TRUE(cupsd.Disable("Office"));
        } else if (c.Setup == TSetUp::Hold) {
            ASSERT_TRUE(cupsd.HoldNewJobs("Office"));
        } else if (c.Setup == TSetUp::Reject) {
            ASSERT_TRUE(cupsd.RejectJobs("Office"));
        }
        Args args = c.Options;
        args.emplace_back("spooler:Office");
        if (args.front() != "--macro")
            args.push_back(FFile);
        const TProgramRun run = SendThrough(args, cupsd.Socket());
        EXPECT_EQ(run.Status, c.Status) << c.What << ": " << run.Err;
        EXPECT_EQ(run.Out, c.Out) << c.What;
        if (c.Setup == TSetUp::Reject) {
            EXPECT_EQ(run.Err.rfind("kestrolyn-send: Error StartDoc Office. ", 0), 0u) << run.Err;
            EXPECT_NE(run.Err.find("(4320)"), std::string::npos) << run.Err;
        } else {
            EXPECT_EQ(run.Err, c.Err) << c.What;
        }
    }
}

TEST_F(SpoolerProof, ABatchToADisabledQueueIsQueuedWhole) {
    TPrivateCupsd cupsd;
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("Office", FPrinter.Port()));
    ASSERT_TRUE(cupsd.Disable("Office"));
    const TProgramRun run = SendThrough({"spooler:Office", FFile, FFile}, cupsd.Socket());
    EXPECT_EQ(run.Status, 7) << run.Err;
    EXPECT_EQ(run.Out, "request id is Office-1 (1 file(s))\nrequest id is Office-2 (1 file(s))\n");
    EXPECT_EQ(cupsd.JobCount("Office"), 2);
}

TEST_F(SpoolerProof, AJobCancelledWhileConfirmIsWaitingIsAnError) {
    TPrivateCupsd cupsd;
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("Office", FPrinter.Port()));
    ASSERT_TRUE(cupsd.HoldNewJobs("Office"));
    TChildProcess send({KESTROLYN_SEND_BINARY, "--confirm", "spooler:Office", FFile},
                       {"CUPS_SERVER=" + cupsd.Socket()});
    // The request id is out once the scheduler took the whole job: the wait has begun.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (send.Out().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(send.Out(), "request id is Office-1 (1 file(s))\n") << send.Err();
    ASSERT_EQ(cupsCancelJob2(CUPS_HTTP_DEFAULT, "Office", 1, 0), IPP_STATUS_OK);
    EXPECT_EQ(send.Wait(), 4) << send.Err();
    // The reasons beside the state change while the scheduler ends the job.
    EXPECT_EQ(send.Err().rfind("kestrolyn-send: Error Confirm Office. The scheduler did not print "
                               "Office-1: job cancelled",
                               0),
              0u)
        << send.Err();
}

TEST_F(SpoolerProof, StatusShowsTheSchedulersWordsAndCheckRefusesAPrinterThatNeedsAPerson) {
    TPrivateCupsd cupsd;
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("Office", FPrinter.Port()));
    const TProgramRun idle = SendThrough({"--status", "spooler:Office"}, cupsd.Socket());
    EXPECT_EQ(idle.Status, 0) << idle.Err;
    EXPECT_EQ(idle.Out, "printer Office: idle, accepting jobs\nreasons: none\n");

    ASSERT_TRUE(cupsd.SetReasons("Office", "media-empty-error"));
    ASSERT_TRUE(cupsd.Disable("Office"));
    const TProgramRun empty = SendThrough({"--status", "spooler:Office"}, cupsd.Socket());
    EXPECT_EQ(empty.Status, 0) << empty.Err;
    EXPECT_EQ(empty.Out, "printer Office: stopped, accepting jobs\nreasons: media-empty-error, "
                         "paused\nmessage: Paused\nneeds attention: media-empty-error\n");

    const TProgramRun refused = SendThrough({"--check", "spooler:Office", FFile}, cupsd.Socket());
    EXPECT_EQ(refused.Status, 8);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, "kestrolyn-send: The printer Office needs attention "
                           "(media-empty-error); nothing was sent.\n");
    EXPECT_EQ(cupsd.JobCount("Office"), 0);

    const TProgramRun forced =
        SendThrough({"--check", "--force", "spooler:Office", FFile}, cupsd.Socket());
    EXPECT_EQ(forced.Status, 7) << forced.Err; // sent, and held by the disabled queue
    EXPECT_EQ(forced.Out, "request id is Office-1 (1 file(s))\n");
    EXPECT_EQ(cupsd.JobCount("Office"), 1);

    const TProgramRun unknown = SendThrough({"--status", "spooler:Nowhere"}, cupsd.Socket());
    EXPECT_EQ(unknown.Status, 4);
    EXPECT_EQ(unknown.Err, "kestrolyn-send: Error Open Nowhere. The printer or class does not "
                           "exist (1801)\n");
}

// Each JSON line of a fleet's report as "destination: detail", in the order of the queues'
// names (the lines come as the jobs end); the request id's number as N.
std::vector<std::string> JsonDetails(const std::string& out) {
    const std::regex line(R"re("destination":"spooler:([^"]*)".*"detail":(null|"([^"]*)"))re");
    const std::regex number(R"re(-[0-9]+ )re");
    std::vector<std::string> details;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it) {
        const std::string detail = (*it)[3].matched ? (*it)[3].str() : "null";
        details.push_back((*it)[1].str() + ": " + std::regex_replace(detail, number, "-N "));
    }
    std::sort(details.begin(), details.end(), std::greater<>());
    return details;
}

// A fleet's job to a spooler printer is checked and confirmed as a single job is: the same exit
// status, and each job's line says what the single job's says, for a fleet of one and of two.
TEST_F(SpoolerProof, AFleetProvesEachJobAsOneQueueDoes) {
    enum class TSetUp { None, Hold, NeedsPaper };
    const struct {
        const char* What;
        TSetUp Setup;
        Args Options;
        int Status;
        std::string Said; // after the request id; empty: nothing
    } cases[] = {
        {"confirmed", TSetUp::None, {"--confirm"}, 0, " completed by the scheduler"},
        {"held past the bound",
         TSetUp::Hold,
         {"--confirm", "--confirm-timeout=1"},
         7,
         " queued: job held (job-hold-until-specified)"},
        {"held, not confirmed",
         TSetUp::Hold,
         {},
         7,
         " queued: job held (job-hold-until-specified)"},
        {"needs paper", TSetUp::NeedsPaper, {"--check"}, 8, ""},
    };
    for (const auto& c : cases) {
        for (const size_t queues :
             {size_t{0}, size_t{1}, size_t{2}}) { // 0: a single job, not a fleet
            TPrivateCupsd cupsd;
            REQUIRE_CUPSD(cupsd);
            const std::vector<std::string> names = {"Office", "Lab"};
            Args args = c.Options;
            for (size_t i = 0; i < std::max<size_t>(queues, 1); ++i) {
                ASSERT_TRUE(cupsd.AddRawQueue(names[i], FPrinter.Port()));
                if (c.Setup == TSetUp::Hold) {
                    ASSERT_TRUE(cupsd.HoldNewJobs(names[i]));
                } else if (c.Setup == TSetUp::NeedsPaper) {
                    ASSERT_TRUE(cupsd.SetReasons(names[i], "media-empty-error"));
                }
                args.push_back("spooler:" + names[i]);
            }
            if (queues > 0)
                args.insert(args.begin(), "--json");
            if (queues > 1)
                args.emplace_back("--");
            args.push_back(FFile);
            const std::string label = std::string(c.What) + ", " + std::to_string(queues);
            const TProgramRun run = SendThrough(args, cupsd.Socket());
            EXPECT_EQ(run.Status, c.Status) << label << ": " << run.Err;
            if (queues == 0) {
                const std::string said = c.Said.empty() ? "" : "kestrolyn-send: Office-1" + c.Said;
                EXPECT_EQ(run.Err.substr(0, said.size()), said) << label;
                continue;
            }
            const std::vector<std::string> details = JsonDetails(run.Out);
            ASSERT_EQ(details.size(), queues) << label << ": " << run.Out;
            for (size_t i = 0; i < queues; ++i) {
                const std::string said =
                    names[i] + ": " + (c.Said.empty() ? "null" : names[i] + "-N" + c.Said);
                EXPECT_EQ(details[i].substr(0, said.size()), said) << label << ": " << run.Out;
            }
        }
    }
}

// As lp chooses it: PRINTER (or LPDEST) over the scheduler's default; the user's own lpoptions
// are those of an empty home.
TEST_F(SpoolerProof, SpoolerWithoutANameIsTheUsersDefaultPrinter) {
    TPrivateCupsd cupsd;
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("Office", FPrinter.Port()));
    ASSERT_TRUE(cupsd.AddRawQueue("Lab", FPrinter.Port()));
    const std::string home = "HOME=" + FDir.Path("home");
    const TProgramRun none = SendThrough({"spooler:", FFile}, cupsd.Socket(), {home});
    EXPECT_EQ(none.Status, 4);
    EXPECT_EQ(none.Err, "kestrolyn-send: Error GetDefaultPrinter. No default destination (1801)\n");
    EXPECT_EQ(cupsd.JobCount("Office") + cupsd.JobCount("Lab"), 0);

    ASSERT_TRUE(cupsd.SetDefault("Office"));
    const TProgramRun scheduler = SendThrough({"spooler:", FFile}, cupsd.Socket(), {home});
    EXPECT_EQ(scheduler.Status, 0) << scheduler.Err;
    EXPECT_EQ(scheduler.Out, "request id is Office-1 (1 file(s))\n");
    const TProgramRun printer =
        SendThrough({"spooler:", FFile}, cupsd.Socket(), {home, "PRINTER=Lab"});
    EXPECT_EQ(printer.Status, 0) << printer.Err;
    EXPECT_EQ(printer.Out, "request id is Lab-2 (1 file(s))\n");
    // The scheduler hands Office's job on to its printer on its own time: asked until it is idle
    // again, bounded.
    ASSERT_TRUE(FPrinter.WaitForJobs(2, std::chrono::seconds(60)));
    TProgramRun status;
    for (int i = 0; i < 100; ++i) {
        status = SendThrough({"--status", "spooler:"}, cupsd.Socket(), {home});
        if (status.Out.find(": idle,") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status.Out, "printer Office: idle, accepting jobs\nreasons: none\n");
    const TProgramRun json =
        SendThrough({"--status", "--json", "spooler:"}, cupsd.Socket(), {home});
    EXPECT_EQ(json.Status, 0) << json.Err;
    EXPECT_EQ(
        json.Out,
        "{\"version\":1,\"destination\":\"spooler:Office\",\"kind\":\"spooler\","
        "\"printer\":\"Office\",\"state\":\"idle\",\"accepting_jobs\":true,"
        "\"reasons\":[],\"message\":null,\"needs_attention\":false,\"attention_reasons\":[]}\n");
}

TEST_F(SpoolerProof, FilesWithoutADestinationGoToTheUsersDefaultPrinter) {
    TPrivateCupsd cupsd;
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("Office", FPrinter.Port()));
    ASSERT_TRUE(cupsd.AddRawQueue("Lab", FPrinter.Port()));
    const std::string second = FDir.Write("b.prn", PatternBytes(100, 2));
    const std::string home = "HOME=" + FDir.Path("home");
    // No default, or a variable that names a printer the scheduler does not know: said as lp
    // says it, and nothing is sent or written.
    const struct {
        std::string Variable;
        int Status;
        std::string Err;
    } faults[] = {
        {"", 2,
         "kestrolyn-send: No default destination (to write into '" + FFile +
             "', give it as 'file:" + FFile +
             "')\nTry 'kestrolyn-send --help' for more information.\n"},
        {"PRINTER=Nowhere", 4,
         "kestrolyn-send: Error GetDefaultPrinter. The PRINTER variable names Nowhere, which the "
         "print scheduler does not know (1801)\n"},
        {"LPDEST=Nowhere", 4,
         "kestrolyn-send: Error GetDefaultPrinter. The LPDEST variable names Nowhere, which the "
         "print scheduler does not know (1801)\n"},
    };
    for (const auto& f : faults) {
        std::vector<std::string> environment = {home};
        if (!f.Variable.empty())
            environment.push_back(f.Variable);
        const TProgramRun none = SendThrough({FFile, second}, cupsd.Socket(), environment);
        EXPECT_EQ(none.Status, f.Status) << f.Variable;
        EXPECT_EQ(none.Err, f.Err) << f.Variable;
    }
    EXPECT_EQ(cupsd.JobCount("Office") + cupsd.JobCount("Lab"), 0);
    EXPECT_EQ(ReadWholeFile(FFile), PatternBytes(3000, 7));

    const TProgramRun printer = SendThrough({FFile}, cupsd.Socket(), {home, "PRINTER=Lab"});
    EXPECT_EQ(printer.Status, 0) << printer.Err;
    EXPECT_EQ(printer.Out, "request id is Lab-1 (1 file(s))\n");
    ASSERT_TRUE(cupsd.SetDefault("Office"));
    const TProgramRun scheduler = SendThrough({FFile, second}, cupsd.Socket(), {home});
    EXPECT_EQ(scheduler.Status, 0) << scheduler.Err;
    EXPECT_EQ(scheduler.Out, "request id is Office-2 (1 file(s))\nrequest id is Office-3 (1 "
                             "file(s))\n");
    // A later operand that is no regular file keeps the first one a DESTINATION.
    const TProgramRun mixed = SendThrough({FFile, "-"}, cupsd.Socket(), {home});
    EXPECT_EQ(mixed.Status, 2);
    EXPECT_EQ(cupsd.JobCount("Office"), 2);
}

} // namespace
