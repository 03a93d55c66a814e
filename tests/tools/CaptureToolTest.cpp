// capture-printer's command line.
#include "support/ChildProcess.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

TEST(CaptureTool, HelpShowsTheUsageAndStartsNoPrinter) {
    const TProgramRun run = RunToEnd({CAPTURE_PRINTER_BINARY, "--help"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.rfind("Usage: capture-printer", 0), 0u) << run.Out;
    for (const char* option :
         {"--port", "--dir", "--jobs", "--reset-after", "--slow-ms", "--timeout", "--pjl",
          "--pjl-pages", "--pjl-result", "--pjl-end-delay", "--pjl-no-end", "--help"})
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
    EXPECT_FALSE(std::regex_search(run.Out, std::regex("(^|\n)listening [0-9]+\n"))) << run.Out;
}

TEST(CaptureTool, CommandLinesItCannotFollowAreUsageErrors) {
    const struct {
        std::vector<std::string> Arguments;
        std::string Message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--timeout", "1", "extra"}, "unknown option 'extra'"},
        {{"--port"}, "option '--port' needs a value"},
        {{"--jobs", "1", "--dir"}, "option '--dir' needs a value"},
        {{"--port", "abc"}, "option '--port' needs a number from 0 to 65535, not 'abc'"},
        {{"--port", "65536"}, "option '--port' needs a number from 0 to 65535, not '65536'"},
        {{"--jobs", "-1"}, "option '--jobs' needs a number from 0 to 1000000000, not '-1'"},
        {{"--pjl", "busy"}, "option '--pjl' takes ready, paper-out or offline, not 'busy'"},
        {{"--pjl"}, "option '--pjl' needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{CAPTURE_PRINTER_BINARY};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const TProgramRun run = RunToEnd(arguments);
        EXPECT_EQ(run.Status, 2) << c.Message;
        EXPECT_EQ(run.Out, "") << c.Message;
        EXPECT_EQ(run.Err, "capture-printer: " + c.Message + "\nTry 'capture-printer --help'.\n");
    }
}

TEST(CaptureTool, GivenOptionsItListensAndEndsByItself) {
    const TProgramRun run = RunToEnd({CAPTURE_PRINTER_BINARY, "--timeout", "0"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.rfind("listening ", 0), 0u) << run.Out;
}

} // namespace
