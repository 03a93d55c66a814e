#include "ports/LpdPort.h"
#include "LpdServer.h"
#include "platform/HostIdentity.h"
#include "ports/LpdControlFile.h"
#include "ports/LpdName.h"
#include "ports/PortFactory.h"
#include "support/GiveUpHook.h"
#include "support/MessageOf.h"
#include "support/TestBytes.h"

#include <gtest/gtest.h>

namespace {

// Writes the bytes as the file job does (1024-byte blocks), then closes; the port's error, or
// "(nothing raised)". After an error the port is aborted, as the print run does.
std::string SendToLpd(TLpdPort& port, const std::string& bytes) {
    StartSocketsOnce();
    std::string outcome = MessageOf([&] {
        for (size_t at = 0; at < bytes.size();) {
            const auto n = static_cast<int32_t>(std::min<size_t>(1024, bytes.size() - at));
            int32_t done = 0;
            port.Write(bytes.data() + at, n, done);
            ASSERT_EQ(done, n);
            at += static_cast<size_t>(done);
        }
        port.Close();
    });
    port.Abort();
    return outcome;
}

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(LpdPort, JobArrivesByteExactWithARawControlFile) {
    for (const size_t size : {size_t{0}, size_t{1}, size_t{1024}, size_t{300001}}) {
        TLpdServer server;
        TLpdPort port(server.Queue("raw"));
        const std::string bytes = PatternBytes(size);
        ASSERT_EQ(SendToLpd(port, bytes), "(nothing raised)") << size;
        ASSERT_TRUE(server.WaitForJobs(1));
        const TLpdJob job = server.Jobs().at(0);
        EXPECT_TRUE(job.Complete) << size;
        EXPECT_EQ(job.Queue, "raw");
        EXPECT_TRUE(job.Data == bytes) << size << " bytes arrived as " << job.Data.size();
        EXPECT_EQ(job.DataName.substr(0, 3), "dfA");
        EXPECT_EQ(job.ControlName, "cfA" + job.DataName.substr(3));
        EXPECT_TRUE(HasLine(job.Control, "l" + job.DataName)) << job.Control;
        EXPECT_TRUE(HasLine(job.Control, "U" + job.DataName)) << job.Control;
        EXPECT_EQ(job.Control.rfind('H', 0), 0u) << job.Control;
        EXPECT_NE(job.Control.find("\nP"), std::string::npos) << job.Control;
        EXPECT_EQ(port.Gathered(), 0u);
    }
}

TEST(LpdPort, HoldsTheJobUntilCloseAndCountsItAsGathered) {
    TLpdServer server;
    TLpdPort port(server.Queue("raw"));
    int32_t done = 0;
    port.Write("abc", 3, done);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(port.Gathered(), 3u);
    port.Abort();
    EXPECT_EQ(port.Gathered(), 0u);
}

TEST(LpdPort, RefusalAtAnyStepFailsAndNamesTheServersAnswer) {
    const struct {
        TLpdStep At;
        const char* Step;
    } cases[] = {{TLpdStep::ReceiveJob, "receive job"},
                 {TLpdStep::DataCommand, "data file command"},
                 {TLpdStep::DataFile, "data file"},
                 {TLpdStep::ControlCommand, "control file command"},
                 {TLpdStep::ControlFile, "control file"}};
    for (const auto& c : cases) {
        TLpdServer server({c.At, TLpdReaction::Refuse, '\x01', "queue is disabled\n"});
        TLpdPort port(server.Queue("raw"));
        const std::string outcome = SendToLpd(port, PatternBytes(5000));
        EXPECT_NE(outcome.find("refused the job at the " + std::string(c.Step) + ":"),
                  std::string::npos)
            << outcome;
        EXPECT_NE(outcome.find("answered byte 1 and \"queue is disabled\""), std::string::npos)
            << outcome;
        EXPECT_NE(outcome.find("127.0.0.1:" + std::to_string(server.Port()) + "/raw"),
                  std::string::npos)
            << outcome;
        ASSERT_TRUE(server.WaitForJobs(1));
        EXPECT_FALSE(server.Jobs().at(0).Complete);
    }
}

TEST(LpdPort, RefusalWithoutTextNamesTheByte) {
    TLpdServer server({TLpdStep::ReceiveJob, TLpdReaction::Refuse, '\x02', ""});
    TLpdPort port(server.Queue("nosuch"));
    const std::string outcome = SendToLpd(port, "x");
    EXPECT_NE(outcome.find("answered byte 2"), std::string::npos) << outcome;
    EXPECT_EQ(outcome.find(" and \""), std::string::npos) << outcome;
}

TEST(LpdPort, ResetOrSilentServerIsNeverASuccess) {
    for (const TLpdStep step : {TLpdStep::ReceiveJob, TLpdStep::DataFile, TLpdStep::ControlFile}) {
        TLpdServer server({step, TLpdReaction::Reset, 1, ""});
        TLpdPort port(server.Queue("raw"));
        const std::string outcome = SendToLpd(port, PatternBytes(3000));
        EXPECT_EQ(outcome.rfind("Error LPD ", 0), 0u) << outcome;
    }
}

TEST(LpdPort, StalledServerFailsAtTheBound) {
    TLpdServer server({TLpdStep::DataFile, TLpdReaction::Stall, 1, ""});
    TLpdTimes times;
    times.Answer = std::chrono::milliseconds(200);
    TLpdPort port(server.Queue("raw"), times);
    const std::string outcome = SendToLpd(port, PatternBytes(2000));
    EXPECT_EQ(outcome.rfind("Error LPD data file 127.0.0.1:", 0), 0u) << outcome;
    EXPECT_NE(outcome.find("(10060)"), std::string::npos) << outcome;
}

TEST(LpdPort, WaitForTheServerIsCancellable) {
    TLpdServer server({TLpdStep::ControlFile, TLpdReaction::Stall, 1, ""});
    TLpdPort port(server.Queue("raw")); // the bound alone would take a minute
    const TGiveUpHook hook(20);
    const std::string outcome = SendToLpd(port, PatternBytes(2000));
    EXPECT_EQ(outcome.rfind("Error LPD control file 127.0.0.1:", 0), 0u) << outcome;
    EXPECT_NE(outcome.find("(10004)"), std::string::npos) << outcome;
}

TEST(LpdName, FormsAndTheirServerAndQueue) {
    const struct {
        const char* Text;
        const char* Address;
        const char* Queue;
    } cases[] = {{"printhost/raw", "printhost:515", "raw"},
                 {"printhost:1515/raw", "printhost:1515", "raw"},
                 {"192.0.2.10/lp", "192.0.2.10:515", "lp"},
                 {"[2001:db8::1]/lp", "[2001:db8::1]:515", "lp"},
                 {"[2001:db8::1]:516/lp", "[2001:db8::1]:516", "lp"}};
    for (const auto& c : cases) {
        const TLpdName name = ParseLpdName(c.Text);
        EXPECT_EQ(name.ServerAddress(), c.Address) << c.Text;
        EXPECT_EQ(name.Queue, c.Queue) << c.Text;
    }
}

TEST(LpdName, BadFormsAreRefused) {
    for (const char* text : {"printhost", "printhost/", "printhost/a b", "printhost/a\tb", "/raw",
                             "printhost:0/raw", "printhost:x/raw", "2001:db8::1/raw"}) {
        EXPECT_NE(MessageOf([&] { ParseLpdName(text); }), "(nothing raised)") << text;
    }
}

TEST(LpdControlFile, NamesAreOneWordOfAtMost31BytesAndTheNumberHasThreeDigits) {
    const TLpdJobFiles files = MakeLpdJobFiles(
        1042, "a very-long-host-name-that-goes-on-and-on.example.org", "x y\n", "report\n2");
    EXPECT_EQ(files.DataName, "dfA042avery-long-host-name-that-goes-");
    EXPECT_EQ(files.ControlName, "cfA" + files.DataName.substr(3));
    EXPECT_EQ(files.Control, "Havery-long-host-name-that-goes-\nPxy\nJreport 2\nl" +
                                 files.DataName + "\nU" + files.DataName + "\nNreport 2\n");
    const TLpdJobFiles empty = MakeLpdJobFiles(7, "", "", "");
    EXPECT_EQ(empty.Control, "Hlocalhost\nPnobody\nldfA007localhost\nUdfA007localhost\n");
}

TEST(HostIdentity, NamesTheMachineAndTheUser) {
    EXPECT_FALSE(LocalHostName().empty());
    EXPECT_FALSE(LocalUserName().empty());
}

} // namespace
