#include "cli/SendArguments.h"
#include "cli/ConsoleObserver.h"
#include "cli/FleetSend.h"
#include "cli/SendJobs.h"
#include "cli/Terminal.h"
#include "destinations/PrinterObj.h"
#include "ports/Port.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using TKind = TDestinationName::TKind;
using TAction = TSendRequest::TAction;

TEST(SendArguments, CommandLinesThatAreFollowed) {
    const struct {
        Args Arguments;
        TAction Action;
        std::string Destination;
        Args Files;
        bool Macro;
        std::string MacroText;
        bool Quiet;
    } cases[] = {
        {{"IP:192.0.2.10", "a.prn"}, TAction::Send, "IP:192.0.2.10", {"a.prn"}, false, "", false},
        {{"LPT1", "a.prn", "b.prn"}, TAction::Send, "LPT1", {"a.prn", "b.prn"}, false, "", false},
        {{"-q", "LPT2", "a"}, TAction::Send, "LPT2", {"a"}, false, "", true},
        {{"LPT2", "a", "--quiet"}, TAction::Send, "LPT2", {"a"}, false, "", true},
        {{"--macro", "5", "spooler:Office"}, TAction::Send, "spooler:Office", {}, true, "5", false},
        {{"--macro=$1F", "LPT1"}, TAction::Send, "LPT1", {}, true, "$1F", false},
        {{"-m", "-1", "LPT1"}, TAction::Send, "LPT1", {}, true, "-1", false},
        {{"-m7", "LPT1"}, TAction::Send, "LPT1", {}, true, "7", false},
        {{"-qm", "0x10", "LPT1"}, TAction::Send, "LPT1", {}, true, "0x10", true},
        {{"LPT1", "--", "-a.prn", "--quiet"},
         TAction::Send,
         "LPT1",
         {"-a.prn", "--quiet"},
         false,
         "",
         false},
        {{"LPT1", "-"}, TAction::Send, "LPT1", {"-"}, false, "", false},
        {{"--list-printers"}, TAction::ListPrinters, "", {}, false, "", false},
        {{"-l"}, TAction::ListPrinters, "", {}, false, "", false},
        {{"--help"}, TAction::Help, "", {}, false, "", false},
        {{"LPT1", "a", "-h"}, TAction::Help, "", {}, false, "", false},
        {{"--version"}, TAction::Version, "", {}, false, "", false},
        {{"-V", "--list-printers"}, TAction::Version, "", {}, false, "", false},
    };
    for (const auto& c : cases) {
        const std::string line = ::testing::PrintToString(c.Arguments);
        const TSendRequest request = ParseSendArguments(c.Arguments);
        EXPECT_EQ(request.Action, c.Action) << line;
        EXPECT_EQ(request.Destination, c.Destination) << line;
        EXPECT_EQ(request.Files, c.Files) << line;
        EXPECT_EQ(request.Macro, c.Macro) << line;
        EXPECT_EQ(request.MacroText, c.MacroText) << line;
        EXPECT_EQ(request.Quiet, c.Quiet) << line;
    }
}

TEST(SendArguments, CommandLinesThatAreUsageErrors) {
    const struct {
        Args Arguments;
        std::string Message;
    } cases[] = {
        {{}, "missing DESTINATION"},
        {{"LPT1"}, "missing FILE after 'LPT1'"},
        {{"", "a.prn"}, "empty DESTINATION"},
        {{"--bogus", "LPT1", "a"}, "unknown option '--bogus'"},
        {{"-x", "LPT1", "a"}, "unknown option '-x'"},
        {{"-qx", "LPT1", "a"}, "unknown option '-x'"},
        {{"--quiet=yes", "LPT1", "a"}, "option '--quiet' takes no value"},
        {{"LPT1", "--macro"}, "option '--macro' needs a macro number"},
        {{"LPT1", "-m"}, "option '-m' needs a macro number"},
        {{"--macro", "abc", "LPT1"}, "'abc' is not a valid integer value"},
        {{"--macro=", "LPT1"}, "'' is not a valid integer value"},
        {{"--macro", "99999999999", "LPT1"}, "'99999999999' is not a valid integer value"},
        {{"--macro", "5", "LPT1", "a.prn"}, "--macro sends no FILE: 'a.prn' is one too many"},
        {{"--list-printers", "LPT1"}, "--list-printers takes no other arguments"},
        {{"--list-printers", "-m", "5"}, "--list-printers takes no other arguments"},
        {{"IP:192.0.2.10:65536", "a"}, "'65536' is not a valid port number (1 to 65535)"},
        {{"IP:192.0.2.10:abc", "a"}, "'abc' is not a valid integer value"},
        {{"IP:", "a"}, "The network printer's address is missing"},
        {{"-m1", "IP:[]:9100"}, "The network printer's address is missing"},
        {{"--status", "LPT1", "a"}, "--status takes only a DESTINATION"},
        {{"--status", "-m", "5", "LPT1"}, "--status takes only a DESTINATION"},
        {{"--confirm-timeout", "0", "LPT1", "a"},
         "--confirm-timeout takes 1 to 86400 seconds, not '0'"},
        {{"--confirm-timeout=86401", "LPT1", "a"},
         "--confirm-timeout takes 1 to 86400 seconds, not '86401'"},
        {{"--confirm-timeout=x", "LPT1", "a"},
         "--confirm-timeout takes 1 to 86400 seconds, not 'x'"},
        {{"LPT1", "a", "--confirm-timeout"},
         "option '--confirm-timeout' needs a number of seconds"},
        {{"--confirm=yes", "LPT1", "a"}, "option '--confirm' takes no value"},
        {{"LPT1", "-", "a", "-"}, "'-' (standard input) can be a FILE only once"},
        {{"--to", "", "a"}, "empty DESTINATION"},
        {{"--to", "LPT1,,LPT2", "a"}, "empty DESTINATION"},
        {{"--to=LPT1,IP:", "a"}, "The network printer's address is missing"},
        {{"--to", "LPT1"}, "missing FILE after 'LPT1'"},
        {{"a.prn", "--to"}, "option '--to' needs a value"},
        {{"--to-file", "/nonexistent/list", "a"},
         "cannot read the destinations of '/nonexistent/list'"},
        {{"--parallel", "0", "LPT1", "LPT2", "--", "a"},
         "--parallel takes 1 to 1024 printers, not '0'"},
        {{"--parallel=1025", "LPT1", "a"}, "--parallel takes 1 to 1024 printers, not '1025'"},
        {{"--journal=", "LPT1", "a"}, "--journal needs a file name"},
        {{"--json=1", "LPT1", "a"}, "option '--json' takes no value"},
        {{"--status", "LPT1", "LPT2", "--"}, "--status takes only a DESTINATION"},
        {{"--list-printers", "--to", "LPT1"}, "--list-printers takes no other arguments"},
    };
    for (const auto& c : cases) {
        try {
            ParseSendArguments(c.Arguments);
            ADD_FAILURE() << ::testing::PrintToString(c.Arguments) << " was followed";
        } catch (const EUsageError& error) {
            EXPECT_EQ(error.Message(), c.Message) << ::testing::PrintToString(c.Arguments);
        }
    }
}

// A long option may be given by the start of its name when no other option's name starts so,
// as getopt_long takes them; a name given whole wins over the longer names it begins. An
// ambiguous start names every option it could be.
TEST(SendArguments, LongOptionsByAnUnambiguousStart) {
    TTempDir dir;
    const std::string list = dir.Write("printers", "LPT2\n");
    const TSendRequest all =
        ParseSendArguments({"--chec", "--for", "--confirm", "--confirm-t=7", "--qui", "--mac", "5",
                            "--par=3", "--jso", "--jour", "j.log", "LPT1", "LPT2", "--"});
    EXPECT_TRUE(all.Check && all.Force && all.Confirm && all.Quiet && all.Macro && all.Json);
    EXPECT_EQ(all.MacroText, "5");
    EXPECT_EQ(all.ConfirmBound, std::chrono::seconds(7));
    EXPECT_EQ(all.Parallel, 3u);
    EXPECT_EQ(all.Journal, "j.log");
    EXPECT_EQ(ParseSendArguments({"--to", "LPT1", "a"}).Destinations, Args{"LPT1"});
    EXPECT_EQ(ParseSendArguments({"--to-f", list, "a"}).Destinations, Args{"LPT2"});
    EXPECT_EQ(ParseSendArguments({"--he"}).Action, TAction::Help);
    EXPECT_EQ(ParseSendArguments({"--vers"}).Action, TAction::Version);
    EXPECT_EQ(ParseSendArguments({"--list"}).Action, TAction::ListPrinters);
    EXPECT_EQ(ParseSendArguments({"--stat", "LPT1"}).Action, TAction::Status);

    const struct {
        Args Arguments;
        std::string Message;
    } errors[] = {
        {{"--con", "LPT1", "a"},
         "option '--con' is ambiguous; possibilities: '--confirm' '--confirm-timeout'"},
        {{"--conf=5", "LPT1", "a"},
         "option '--conf' is ambiguous; possibilities: '--confirm' '--confirm-timeout'"},
        {{"--c", "LPT1", "a"},
         "option '--c' is ambiguous; possibilities: '--check' '--confirm' '--confirm-timeout'"},
        {{"--t", "LPT1", "a"}, "option '--t' is ambiguous; possibilities: '--to' '--to-file'"},
        {{"--qui=yes", "LPT1", "a"}, "option '--quiet' takes no value"},
        {{"LPT1", "--mac"}, "option '--macro' needs a macro number"},
        {{"--confirmed", "LPT1", "a"}, "unknown option '--confirmed'"},
        {{"--=5", "LPT1", "a"}, "unknown option '--'"},
    };
    for (const auto& c : errors) {
        try {
            ParseSendArguments(c.Arguments);
            ADD_FAILURE() << ::testing::PrintToString(c.Arguments) << " was followed";
        } catch (const EUsageError& error) {
            EXPECT_EQ(error.Message(), c.Message) << ::testing::PrintToString(c.Arguments);
        }
    }
}

TEST(SendArguments, ProofOptions) {
    const TSendRequest plain = ParseSendArguments({"LPT1", "a"});
    EXPECT_FALSE(plain.Check || plain.Force || plain.Confirm);
    EXPECT_EQ(plain.ConfirmBound, std::chrono::seconds(120));

    const TSendRequest all =
        ParseSendArguments({"--check", "--force", "LPT1", "a", "--confirm", "--confirm-timeout=7"});
    EXPECT_TRUE(all.Check && all.Force && all.Confirm);
    EXPECT_EQ(all.ConfirmBound, std::chrono::seconds(7));
    EXPECT_EQ(ParseSendArguments({"--confirm-timeout", "$10", "LPT1", "a"}).ConfirmBound,
              std::chrono::seconds(16));

    const TSendRequest status = ParseSendArguments({"--status", "IP:192.0.2.10"});
    EXPECT_EQ(status.Action, TAction::Status);
    EXPECT_EQ(status.Target.Kind, TKind::Network);
    EXPECT_EQ(status.Target.Name, "192.0.2.10");
}

// Several destinations: a --to list, a file of them, or two or more operands before "--". The
// command lines of one DESTINATION keep their meaning, also one whose FILEs follow "--".
TEST(SendArguments, FleetCommandLines) {
    TTempDir dir;
    const std::string list = dir.Write("printers", " LPT1 \n\n# office\r\nIP:192.0.2.10\r\n");
    const std::string existing = dir.Write("a.prn", "x");
    const struct {
        Args Arguments;
        Args Destinations;
        Args Files;
    } cases[] = {
        {{"LPT1", "IP:192.0.2.10", "--", "a", "b"}, {"LPT1", "IP:192.0.2.10"}, {"a", "b"}},
        {{"LPT1", "LPT1", "--", "-a"}, {"LPT1", "LPT1"}, {"-a"}},
        {{"--to", "LPT1,spooler:Office", "--to=LPT2", "a"},
         {"LPT1", "spooler:Office", "LPT2"},
         {"a"}},
        {{"a", "--to-file", list, "b"}, {"LPT1", "IP:192.0.2.10"}, {"a", "b"}},
        {{"--to", "LPT1", "--", "LPT2"}, {"LPT1"}, {"LPT2"}},
        // As always: one operand before "--", or a FILE that exists among them.
        {{"LPT1", "--", "-a.prn", "b"}, {"LPT1"}, {"-a.prn", "b"}},
        {{"LPT1", existing, "--", "-b.prn"}, {"LPT1"}, {existing, "-b.prn"}},
        {{"LPT1", "a", "b"}, {"LPT1"}, {"a", "b"}},
        {{"--", "LPT1", "a"}, {"LPT1"}, {"a"}},
    };
    for (const auto& c : cases) {
        const std::string line = ::testing::PrintToString(c.Arguments);
        const TSendRequest request = ParseSendArguments(c.Arguments);
        EXPECT_EQ(request.Destinations, c.Destinations) << line;
        EXPECT_EQ(request.Targets.size(), c.Destinations.size()) << line;
        EXPECT_EQ(request.Destination, c.Destinations.front()) << line;
        EXPECT_EQ(request.Files, c.Files) << line;
        EXPECT_EQ(request.Fleet(), c.Destinations.size() > 1) << line;
    }
    const TSendRequest options = ParseSendArguments(
        {"--parallel", "3", "--json", "--journal", "j.log", "-m5", "LPT1", "LPT2", "--"});
    EXPECT_EQ(options.Parallel, 3u);
    EXPECT_TRUE(options.Json && options.Macro && options.Fleet());
    EXPECT_EQ(options.Journal, "j.log");
    EXPECT_EQ(options.Targets.at(1).Kind, TKind::Lpt);
    EXPECT_EQ(ParseSendArguments({"LPT1", "a"}).Parallel, 8u);
    EXPECT_TRUE(ParseSendArguments({"--json", "LPT1", "a"}).Fleet());
}

// Worst first: a cancel, the command line, any other failure, the printer, a file, a printer
// that needs attention, a job a spooler holds, a job not confirmed, and success.
TEST(SendArguments, FleetExitStatusIsTheWorstInThisOrder) {
    const int order[] = {5, 2, 1, 4, 3, 8, 7, 6, 0};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_GT(FleetExitRank(order[i]), FleetExitRank(order[i + 1])) << order[i];
}

TEST(SendArguments, ConsoleObserverTakesASignalAsAConfirmedCancel) {
    TProgressLine progress(stderr, false);
    bool interrupted = false;
    TConsoleObserver observer(progress, [&] { return interrupted; });
    EXPECT_FALSE(observer.CancelRequested());
    interrupted = true;
    EXPECT_TRUE(observer.CancelRequested());
    observer.SetCancelRequested(false); // a new run does not forget the signal
    EXPECT_TRUE(observer.CancelRequested());
    EXPECT_TRUE(observer.ConfirmCancel());
}

TEST(SendArguments, OperandsNameTheirJobs) {
    const TJobRequest file = JobOfOperand("a.prn");
    EXPECT_EQ(file.Kind, TJobRequest::TKind::File);
    EXPECT_EQ(file.FileName, "a.prn");
    const TJobRequest input = JobOfOperand("-");
    EXPECT_EQ(input.Kind, TJobRequest::TKind::StandardInput);
    // Opened anew (/dev/stdin here), not read by its name "-".
    EXPECT_EQ(input.FileName, StandardInputPath());
    EXPECT_NE(input.FileName, "-");
    EXPECT_EQ(input.Name(), "-");
    EXPECT_EQ(ShownFileName(input.Name()), "standard input");
}

TEST(SendArguments, ExitStatusFollowsTheKindOfFailure) {
    const struct {
        std::exception_ptr Error;
        bool Interrupted;
        int Status;
    } cases[] = {
        {std::make_exception_ptr(EInOutError(2)), false, SendFileError},
        {std::make_exception_ptr(EPortError("Error Open 5 x")), false, SendPrinterError},
        {std::make_exception_ptr(EPrinterError("lost")), false, SendPrinterError},
        {std::make_exception_ptr(EConvertError("'a' is not a valid integer value")), false,
         SendUsage},
        {std::make_exception_ptr(Exception("Canceled by user")), true, SendCanceled},
        {std::make_exception_ptr(EPortError("Error Write x")), true, SendCanceled},
        {std::make_exception_ptr(Exception("anything else")), false, SendFailed},
        {std::make_exception_ptr(std::bad_alloc()), false, SendFailed},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.Error);
        } catch (const std::exception& error) {
            EXPECT_EQ(ExitStatusFor(error, c.Interrupted), c.Status) << error.what();
        }
    }
}

std::string Written(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

// 40 columns leave 39 for the line: the last column would wrap on some terminals.
TEST(SendArguments, ProgressTextFitsTheWidthDroppingTheLeastNeededFirst) {
    const std::string longName = "/home/user/documents/reports/quarterly-2026.prn";
    const struct {
        std::string Label;
        int64_t Done, Size;
        double Rate;
        size_t Width;
        std::string Text;
        bool Waiting = false;
    } cases[] = {
        {"a.prn", 512, 2048, -1, 39, "a.prn  512 B of 2.0 KiB  25%"},
        {"a.prn", 1536, 2048, 1024, 39, "a.prn  1.5 KiB of 2.0 KiB  75%"}, // 41 with the rate
        {"a.prn", 1536, 2048, 1024, 79, "a.prn  1.5 KiB of 2.0 KiB  75%  1.0 KiB/s"},
        {longName, 3 << 20, 10 << 20, -1, 39, "...y-2026.prn  3.0 MiB of 10.0 MiB  30%"},
        {longName, 3 << 20, 10 << 20, 2 << 20, 39, "...y-2026.prn  3.0 MiB of 10.0 MiB  30%"},
        {longName, 1023LL << 20, 1023LL << 20, 1000 << 10, 39,
         "...quarterly-2026.prn  1023.0 MiB  100%"},
        // The size of standard input is not known: the bytes as they come, and the rate.
        {"standard input", 70000, -1, 35000, 39, "standard input  68.4 KiB  34.2 KiB/s"},
        {"standard input", 70000, -1, -1, 39, "standard input  68.4 KiB"},
        {"standard input", 0, 0, -1, 39, "standard input  0 B of 0 B  100%"},
        {"standard input", 70000, -1, 35000, 12, "68.4 KiB"},
        {"", 70000, -1, -1, 39, "68.4 KiB"},
        // Every byte taken, the printer still reading: said before the rate and the total.
        {"a.prn", 1536, 2048, 1024, 79,
         "a.prn  1.5 KiB of 2.0 KiB  75%  1.0 KiB/s  waiting for the printer", true},
        {"a.prn", 1536, 2048, 1024, 60, "a.prn  1.5 KiB of 2.0 KiB  75%  waiting for the printer",
         true},
        {"a.prn", 1536, 2048, 1024, 45, "a.prn  1.5 KiB  75%  waiting for the printer", true},
        {"a.prn", 1536, 2048, 1024, 39, "a.prn  1.5 KiB of 2.0 KiB  75%", true},
    };
    for (const auto& c : cases) {
        const std::string text = ProgressText(c.Label, c.Done, c.Size, c.Rate, c.Width, c.Waiting);
        EXPECT_EQ(text, c.Text) << c.Label << " " << c.Done << " at " << c.Width;
        EXPECT_LE(text.size(), c.Width) << text;
    }
}

TEST(SendArguments, ProgressLineRedrawsOnNewsAndLeavesNothingBehind) {
    for (const bool enabled : {true, false}) {
        std::FILE* terminal = std::tmpfile();
        ASSERT_NE(terminal, nullptr);
        TProgressLine::TClock::time_point now{};
        {
            TProgressLine line(terminal, enabled, 60, [&now] { return now; });
            line.Start("a.prn", 2048);
            line.Add(1024);
            line.Show(); // the first draw
            line.Show(); // no news
            line.Add(10);
            line.Show(); // the same percentage, too soon
            now += std::chrono::seconds(1);
            line.Show(); // a while later: with the rate
            line.Erase();
            line.Start("-", -1);
            line.Add(100);
            line.Show();
        } // destroyed: erased
        const std::string expected = "\ra.prn  1.0 KiB of 2.0 KiB  50%"
                                     "\ra.prn  1.0 KiB of 2.0 KiB  50%  1.0 KiB/s"
                                     "\r" +
                                     std::string(41, ' ') + "\r" + "\r-  100 B" + "\r" +
                                     std::string(8, ' ') + "\r";
        EXPECT_EQ(Written(terminal), enabled ? expected : "");
        std::fclose(terminal);
    }
}

// The system's buffers take a small file at once; the line follows what the printer acknowledged
// and says what the job waits for.
TEST(SendArguments, ProgressLineCountsWhatThePrinterAcknowledged) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    TProgressLine::TClock::time_point now{};
    {
        TProgressLine line(terminal, true, 80, [&now] { return now; });
        line.Start("a.prn", 2048);
        line.Add(2048);
        line.Acknowledge(0);
        line.WaitForPrinter();
        line.Show();
        now += std::chrono::seconds(1);
        line.Acknowledge(1024);
        line.Show();
        line.Erase();
    }
    const std::string expected = "\ra.prn  0 B of 2.0 KiB  0%  waiting for the printer"
                                 "\ra.prn  1.0 KiB of 2.0 KiB  50%  1.0 KiB/s  waiting for the "
                                 "printer\r" +
                                 std::string(66, ' ') + "\r";
    EXPECT_EQ(Written(terminal), expected);
    std::fclose(terminal);
}

} // namespace
