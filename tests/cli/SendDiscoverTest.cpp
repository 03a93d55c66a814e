// kestrolyn-send --discover: its command line, its lines, and the program against a private
// avahi-daemon in a network namespace of the test's own, announcing the fixtures of
// tests/cli/discovery.
#include "cli/SendDiscover.h"
#include "cli/SendArguments.h"
#include "support/PrivateAvahi.h"
#include "support/SendProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using namespace std::chrono_literals;

const std::string DiscoveryFixtures = KESTROLYN_SOURCE_DIR "/tests/cli/discovery";

// A line's columns: they are separated by two spaces or more.
std::vector<std::string> ColumnsOf(const std::string& line) {
    std::vector<std::string> columns;
    for (size_t at = 0; at < line.size();) {
        size_t gap = line.find("  ", at);
        if (gap == std::string::npos)
            gap = line.size();
        columns.push_back(line.substr(at, gap - at));
        at = line.find_first_not_of(' ', gap);
        if (at == std::string::npos)
            break;
    }
    return columns;
}

std::vector<std::vector<std::string>> TableOf(const std::string& out) {
    std::vector<std::vector<std::string>> table;
    for (const std::string& line : DestinationLines(out))
        table.push_back(ColumnsOf(line));
    return table;
}

TEST(SendDiscover, ArgumentsTakeTheBoundAndNothingElse) {
    const struct {
        Args Arguments;
        std::chrono::milliseconds Bound;
    } taken[] = {
        {{"--discover"}, 3s},
        {{"--discover", "--discover-timeout=7"}, 7s},
        {{"--discover-timeout", "600", "--discover"}, 600s},
        {{"-q", "--discover", "--discover-t=1"}, 1s},
    };
    for (const auto& c : taken) {
        const TSendRequest request = ParseSendArguments(c.Arguments);
        EXPECT_EQ(request.Action, TSendRequest::TAction::Discover) << c.Arguments.back();
        EXPECT_EQ(request.DiscoverBound, c.Bound) << c.Arguments.back();
    }
    const struct {
        Args Arguments;
        std::string Error;
    } refused[] = {
        {{"--discover", "IP:192.0.2.10"}, "--discover takes no other arguments"},
        {{"--discover", "--to", "IP:192.0.2.10"}, "--discover takes no other arguments"},
        {{"--discover", "-m", "5"}, "--discover takes no other arguments"},
        {{"--discover", "--status"}, "--discover takes no other arguments"},
        {{"--discover-timeout=3", "IP:192.0.2.10", "a"}, "--discover-timeout goes with --discover"},
        {{"--discover", "--discover-timeout=0"}, "takes 1 to 600 seconds, not '0'"},
        {{"--discover", "--discover-timeout=601"}, "not '601'"},
        {{"--discover", "--discover-timeout=x"}, "not 'x'"},
        {{"--discover", "--discover-timeout"}, "needs a number of seconds"},
    };
    for (const auto& c : refused) {
        try {
            ParseSendArguments(c.Arguments);
            ADD_FAILURE() << "taken: " << c.Arguments.back();
        } catch (const EUsageError& error) {
            EXPECT_NE(error.Message().find(c.Error), std::string::npos) << error.Message();
        }
    }
}

TEST(SendDiscover, LinesAreSortedOncePerPrinterInColumns) {
    TDiscoveredPrinter raw{"raw", "IP:192.0.2.10:9100", true, "", "HP LaserJet", "A", "a.local"};
    TDiscoveredPrinter ipp{
        "ipp",    "ipp://192.0.2.11:631/", false, "not a destination of this program yet", "", "B",
        "b.local"};
    const std::vector<std::string> lines = DiscoveryLines({ipp, raw, raw});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "IP:192.0.2.10:9100                                             "
                        "HP LaserJet  \"A\" on a.local");
    EXPECT_EQ(lines[1], "ipp://192.0.2.11:631/ (not a destination of this program yet)  "
                        "-            \"B\" on b.local");
}

TEST(SendDiscover, ListsExactlyTheAnnouncedPrintersWithinItsBound) {
    TPrivateAvahiRun run(DiscoveryFixtures, {KESTROLYN_SEND_BINARY, "--discover"});
    REQUIRE_PRIVATE_AVAHI(run);
    const TProgramRun& send = run.Result();
    EXPECT_EQ(send.Status, 0) << send.Err;
    EXPECT_EQ(send.Err, "");
    const std::vector<std::vector<std::string>> expected = {
        {"IP:127.0.0.2:9100", "HP LaserJet 4000", "\"Office Laser\" on printer-a.local"},
        {"ipp://127.0.0.3:631/ipp/print (not a destination of this program yet)", "Zebra ZD420",
         "\"Label Printer\" on printer-b.local"},
        {"ipps://127.0.0.3:443/ipp/print (not a destination of this program yet)", "Zebra ZD420",
         "\"Label Printer\" on printer-b.local"},
        {"lpd://127.0.0.2:515/raw", "HP LaserJet 4000", "\"Office Laser\" on printer-a.local"},
        {"lpd://127.0.0.3:515/ (it announces no queue name)", "Acme Dot 9",
         "\"Shop Floor\" on printer-b.local"},
    };
    EXPECT_EQ(TableOf(send.Out), expected) << send.Out;
    // Its bound is 3 s; the daemon reports all it knows well before that.
    EXPECT_LT(run.Elapsed(), 3s + 2s);
}

TEST(SendDiscover, AServiceThatNeverResolvesEndsTheSearchAtTheBound) {
    TPrivateAvahiRun run(DiscoveryFixtures + "-unresolved",
                         {KESTROLYN_SEND_BINARY, "--discover", "--discover-timeout=2"});
    REQUIRE_PRIVATE_AVAHI(run);
    const TProgramRun& send = run.Result();
    EXPECT_EQ(send.Status, 0) << send.Err;
    const std::vector<std::vector<std::string>> expected = {
        {"IP:127.0.0.2:9100", "HP LaserJet 4000", "\"Office Laser\" on printer-a.local"},
        {"lpd://127.0.0.2:515/raw", "HP LaserJet 4000", "\"Office Laser\" on printer-a.local"},
    };
    EXPECT_EQ(TableOf(send.Out), expected) << send.Out;
    EXPECT_NE(send.Err.find("The search ended after its 2 s; printers not yet resolved"),
              std::string::npos)
        << send.Err;
    EXPECT_GE(run.Elapsed(), 2s);
    EXPECT_LT(run.Elapsed(), 2s + 2s);
}

TEST(SendDiscover, ABusWithoutAvahiDaemonIsAnErrorThatNamesIt) {
    TPrivateAvahiRun run(DiscoveryFixtures, {KESTROLYN_SEND_BINARY, "--discover"}, true);
    REQUIRE_PRIVATE_AVAHI(run);
    EXPECT_EQ(run.Result().Status, 4);
    EXPECT_EQ(run.Result().Out, "");
    EXPECT_NE(run.Result().Err.find("avahi-daemon is not running"), std::string::npos)
        << run.Result().Err;
}

TEST(SendDiscover, NoSystemBusIsAnErrorThatNamesAvahiDaemon) {
    // A bus address where nothing listens: the machine's own bus and daemons are never asked.
    TTempDir dir;
    const TProgramRun send =
        RunSend({"--discover"}, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir.Path("no-bus")});
    EXPECT_EQ(send.Status, 4);
    EXPECT_EQ(send.Out, "");
    EXPECT_NE(send.Err.find("avahi-daemon is not running"), std::string::npos) << send.Err;
}

} // namespace
