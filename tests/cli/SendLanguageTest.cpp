// kestrolyn-send asking label and receipt printers their state in their own languages
// (--language, or the first FILE's): ZPL's ~HS and ESC/POS's DLE EOT, against capture printers
// on loopback.
#include "CapturePrinter.h"
#include "support/ChildProcess.h"
#include "support/SendProgram.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {
// Its own names: the unity build puts the suites of cli_tests in one file.
namespace language {

using Args = std::vector<std::string>;

const std::string Uel = "\x1b%-12345X";
const std::string PjlQuestion = Uel + "@PJL\r\n@PJL INFO ID\r\n@PJL INFO STATUS\r\n" + Uel;
const std::string ConfigQuestion = Uel + "@PJL\r\n@PJL INFO CONFIG\r\n" + Uel;
const std::string ZplQuestion = "~HS";
const std::string EscPosQuestions = "\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04";
const std::string ZplLabel = "^XA^FO50,50^A0N,40,40^FDKestrolyn^FS^XZ\n";
const std::string Receipt = "\x1b@Kestrolyn\n\x1dV\x01"; // ends in a partial cut

TProgramRun SendQuickly(const Args& arguments) {
    return RunSend(arguments, {"KESTROLYN_PJL_WAIT_MS=300"});
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A printer answering ~HS ("zpl:STATE"), DLE EOT ("escpos:STATE"), PJL ("pjl:STATE") or
// nothing (""), with a batch of 7 labels under way.
TCaptureOptions Answering(const std::string& how) {
    TCaptureOptions options;
    const size_t colon = how.find(':');
    const std::string kind = how.substr(0, colon), state = how.substr(colon + 1);
    bool known = how.empty();
    if (kind == "zpl")
        known = SetZplState(options.Status, state);
    else if (kind == "escpos")
        known = SetEscPosState(options.Status, state);
    else if (kind == "pjl")
        known = SetPjlState(options.Pjl, state);
    EXPECT_TRUE(known) << how;
    options.Status.LabelsRemaining = 7;
    return options;
}

TEST(SendLanguage, StatusAsksInTheLanguageAskedForAndPrintsItsState) {
    const struct {
        const char* Printer;
        Args Options;
        int Status;
        std::string Out; // "state: ..." lines, or the JSON object after the destination
        std::string Err;
        std::string Asked;
    } cases[] = {
        {"zpl:paper-out",
         {"--language=zpl"},
         8,
         "state: paper out, paused\nlabels remaining: 7\nformats in buffer: 0\n",
         "",
         ZplQuestion},
        {"zpl:ready",
         {"--language=zpl"},
         0,
         "state: ready\nlabels remaining: 7\nformats in buffer: 0\n",
         "",
         ZplQuestion},
        {"escpos:cover-open",
         {"--language=escpos"},
         8,
         "state: off-line, cover open\nanswers: 4 of 4\n",
         "",
         EscPosQuestions},
        {"escpos:ready",
         {"--language", "escpos"},
         0,
         "state: ready\nanswers: 4 of 4\n",
         "",
         EscPosQuestions},
        {"zpl:paper-out",
         {"--language=zpl", "--json"},
         8,
         "\"kind\":\"zpl\",\"state\":\"paper out, paused\",\"labels_remaining\":7,"
         "\"formats_in_buffer\":0,\"needs_attention\":true}\n",
         "",
         ZplQuestion},
        {"escpos:paper-end",
         {"--language=escpos", "--json"},
         8,
         "\"kind\":\"escpos\",\"state\":\"off-line, paper end\",\"answers\":4,"
         "\"needs_attention\":true}\n",
         "",
         EscPosQuestions},
        // Silence is no state: a printer that does not answer is not "ready".
        {"", {"--language=zpl"}, 6, "", " did not answer ~HS within 0.3 s.\n", ZplQuestion},
        // Without a FILE, auto asks in PJL, which a label printer may not answer.
        {"zpl:ready", {}, 6, "", " did not answer PJL within 0.3 s.\n", PjlQuestion},
        {"pjl:ready", {"--language=auto"}, 0, "state: ready\n", "", PjlQuestion},
    };
    for (const auto& c : cases) {
        TCapturePrinter printer(Answering(c.Printer));
        Args arguments{"--status"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        arguments.push_back(LoopbackAt(printer));
        const TProgramRun run = SendQuickly(arguments);
        const std::string what = std::string(c.Printer) + " " + arguments[1];
        EXPECT_EQ(run.Status, c.Status) << what << ": " << run.Err;
        if (c.Out.starts_with("\"kind\"")) {
            EXPECT_EQ(run.Out,
                      "{\"version\":1,\"destination\":\"" + LoopbackAt(printer) + "\"," + c.Out)
                << what;
        } else {
            EXPECT_TRUE(run.Out.starts_with(c.Out)) << what << ": " << run.Out;
        }
        if (c.Err.empty())
            EXPECT_EQ(run.Err, "") << what;
        else
            EXPECT_EQ(run.Err, "kestrolyn-send: " + LoopbackAt(printer) + c.Err) << what;
        ASSERT_TRUE(printer.WaitForJobs(1)) << what;
        EXPECT_TRUE(printer.Job(0) == c.Asked) << what;
    }
}

TEST(SendLanguage, CheckAsksByTheFilesLanguageAndSendsNothingToAPrinterThatNeedsAttention) {
    TTempDir dir;
    const std::string label = dir.Write("label.zpl", ZplLabel);
    const std::string receipt = dir.Write("receipt.bin", Receipt);
    const std::string pcl = dir.Write("page.pcl", "\x1b"
                                                  "E" +
                                                      PatternBytes(2000, 3));
    const struct {
        const char* Printer;
        Args Options;
        std::string File;
        int Status;
        std::string Err;
        std::string Asked; // what came before the file's bytes, if they came
        bool Sent;
    } cases[] = {
        {"zpl:paper-out",
         {},
         label,
         8,
         " needs attention: paper out, paused; nothing was sent.\n",
         ZplQuestion,
         false},
        {"zpl:head-open",
         {"--force"},
         label,
         0,
         " needs attention: head open; sending all the same.\n",
         ZplQuestion,
         true},
        {"zpl:ready", {}, label, 0, "", ZplQuestion, true},
        {"escpos:cover-open",
         {},
         receipt,
         8,
         " needs attention: off-line, cover open; nothing was sent.\n",
         EscPosQuestions,
         false},
        {"escpos:ready", {}, receipt, 0, "", EscPosQuestions, true},
        {"",
         {},
         receipt,
         0,
         " did not answer DLE EOT within 0.3 s; its state is not known.\n",
         EscPosQuestions.substr(0, 3), // unanswered, the first question is the only one
         true},
        // Asked for, the language wins over the file's.
        {"zpl:paused",
         {"--language=zpl"},
         pcl,
         8,
         " needs attention: paused; nothing was sent.\n",
         ZplQuestion,
         false},
        {"pjl:paper-out",
         {"--language=pjl"},
         label,
         8,
         " needs attention: paper out (code 41302, \"LOAD TRAY 2\"); nothing was sent.\n",
         PjlQuestion,
         false},
        // Another language's file is asked in PJL, as before, and then what it speaks.
        {"pjl:ready", {}, pcl, 0, "", PjlQuestion + ConfigQuestion, true},
    };
    for (const auto& c : cases) {
        TCapturePrinter printer(Answering(c.Printer));
        Args arguments{"--check"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        arguments.insert(arguments.end(), {LoopbackAt(printer), c.File});
        const TProgramRun run = SendQuickly(arguments);
        const std::string what = std::string(c.Printer) + " " + c.File;
        EXPECT_EQ(run.Status, c.Status) << what << ": " << run.Err;
        if (c.Err.empty())
            EXPECT_EQ(run.Err, "") << what;
        else
            EXPECT_NE(run.Err.find(LoopbackAt(printer) + c.Err), std::string::npos)
                << what << ": " << run.Err;
        ASSERT_TRUE(printer.WaitForJobs(1)) << what;
        const std::string bytes = Contents(c.File);
        EXPECT_EQ(printer.Job(0), c.Sent ? c.Asked + bytes : c.Asked) << what;
    }
}

// Standard input is not read ahead for its language: a label there is checked in PJL.
TEST(SendLanguage, StandardInputIsAskedInPjl) {
    TTempDir dir;
    const std::string label = dir.Write("label.zpl", ZplLabel);
    TCapturePrinter printer(Answering("zpl:ready"));
    const int input = ::open(label.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    TChildProcess send({KESTROLYN_SEND_BINARY, "--check", LoopbackAt(printer), "-"},
                       {"KESTROLYN_PJL_WAIT_MS=300"}, {{input, 0}});
    ::close(input);
    EXPECT_EQ(send.Wait(), 0) << send.Err();
    EXPECT_NE(send.Err().find(" did not answer PJL within 0.3 s"), std::string::npos) << send.Err();
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Job(0), PjlQuestion + ZplLabel);
}

// Several printers: each one's connection is checked in the file's language, as one printer's.
TEST(SendLanguage, AFleetChecksEachLabelPrinterInZpl) {
    TTempDir dir;
    const std::string label = dir.Write("label.zpl", ZplLabel);
    TCapturePrinter out(Answering("zpl:paper-out"));
    TCapturePrinter ready(Answering("zpl:ready"));
    const TProgramRun run =
        SendQuickly({"--check", "--to", LoopbackAt(out) + "," + LoopbackAt(ready), label});
    EXPECT_EQ(run.Status, 8) << run.Err;
    ASSERT_TRUE(out.WaitForJobs(1));
    ASSERT_TRUE(ready.WaitForJobs(1));
    EXPECT_TRUE(out.Job(0) == ZplQuestion);
    EXPECT_TRUE(ready.Job(0) == ZplQuestion + ZplLabel);
}

// A PJL printer's INFO CONFIG languages against the file's: a file in a language it does not
// declare is refused with status 9, nothing sent; no verdict when either side is unknown.
TEST(SendLanguage, CheckRefusesAFileInALanguageThePrinterDoesNotDeclare) {
    TTempDir dir;
    const std::string pcl = dir.Write("page.pcl", "\x1b"
                                                  "E" +
                                                      PatternBytes(2000, 3));
    const std::string unknown = dir.Write("data.bin", PatternBytes(2000, 5));
    const struct {
        std::vector<std::string> Declared; // empty: INFO CONFIG has no LANGUAGES
        bool AnswersPjl;
        Args Options;
        std::string File;
        int Status;
        std::string Err;
        std::string Asked;
        bool Sent;
    } cases[] = {
        {{"ZPL"},
         true,
         {},
         pcl,
         9,
         ": the printer does not declare the file's language (PCL; it declares PJL, ZPL); "
         "nothing was sent.\n",
         PjlQuestion + ConfigQuestion,
         false},
        {{"ZPL II"},
         true,
         {"--force"},
         pcl,
         0,
         ": the printer does not declare the file's language (PCL; it declares PJL, ZPL); "
         "sending all the same.\n",
         PjlQuestion + ConfigQuestion,
         true},
        {{"PCL", "POSTSCRIPT"}, true, {}, pcl, 0, "", PjlQuestion + ConfigQuestion, true},
        {{"URF"}, true, {}, pcl, 0, "", PjlQuestion + ConfigQuestion, true},
        {{}, true, {}, pcl, 0, "", PjlQuestion + ConfigQuestion, true},
        // The file's language unknown: the printer is not asked.
        {{"ZPL"}, true, {}, unknown, 0, "", PjlQuestion, true},
        // A printer that does not answer PJL is asked nothing more.
        {{"ZPL"}, false, {}, pcl, 0, " did not answer PJL within 0.3 s", PjlQuestion, true},
    };
    for (const auto& c : cases) {
        TCaptureOptions options = c.AnswersPjl ? Answering("pjl:ready") : TCaptureOptions();
        options.Pjl.Languages = c.Declared;
        TCapturePrinter printer(options);
        Args arguments{"--check"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        arguments.insert(arguments.end(), {LoopbackAt(printer), c.File});
        const TProgramRun run = SendQuickly(arguments);
        const std::string what = (c.Declared.empty() ? "-" : c.Declared.front()) + " " + c.File;
        EXPECT_EQ(run.Status, c.Status) << what << ": " << run.Err;
        if (c.Err.empty())
            EXPECT_EQ(run.Err, "") << what;
        else
            EXPECT_NE(run.Err.find(LoopbackAt(printer) + c.Err), std::string::npos)
                << what << ": " << run.Err;
        ASSERT_TRUE(printer.WaitForJobs(1)) << what;
        EXPECT_EQ(printer.Job(0), c.Sent ? c.Asked + Contents(c.File) : c.Asked) << what;
    }
}

// Without --check the printer is asked nothing, and the bytes are the file's alone.
TEST(SendLanguage, WithoutCheckNoLanguageIsAsked) {
    TTempDir dir;
    const std::string pcl = dir.Write("page.pcl", "\x1b"
                                                  "E" +
                                                      PatternBytes(500, 3));
    TCaptureOptions options = Answering("pjl:ready");
    options.Pjl.Languages = {"ZPL"};
    TCapturePrinter printer(options);
    const TProgramRun run = SendQuickly({LoopbackAt(printer), pcl});
    EXPECT_EQ(run.Status, 0) << run.Err;
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Job(0), Contents(pcl));
}

} // namespace language
} // namespace
