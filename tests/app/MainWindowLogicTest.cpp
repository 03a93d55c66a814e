#include "app/MainWindowLogic.h"
#include "platform/CommandLine.h"
#include "platform/Exceptions.h"
#include "support/FakeMainView.h"
#include "support/ScriptedSpooler.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/TempRegistry.h"
#endif

namespace {

using TLog = std::vector<std::string>;

// What a run sent to, as "<port name> <file or macro>", logged in the view when it opens. It
// opens nothing (the run ends there, as with a printer that did not open), or raises.
class TLoggedDestination : public TPrinterObj {
public:
    TLoggedDestination(TFakeMainView& view, std::string name, bool fail)
        : FView(view), FName(std::move(name)), FFail(fail) {}
    bool Open() override {
        const bool macro = FView.JobPage == TJobPage::InvokeMacro;
        FView.Log.push_back("open " + FName + " " +
                            FView.Text(macro ? TTextField::Macro : TTextField::FileName));
        if (FView.OnMessageRound)
            FView.RunMessageLoopRound(); // the user acts while the run waits
        if (FFail)
            throw Exception("Error Open");
        return false;
    }
    void Close() override {}
    void Abort() noexcept override {}
    void Write(const void*, int32_t, int32_t& done) override { done = 0; }

private:
    TFakeMainView& FView;
    std::string FName;
    bool FFail;
};

// The run's busy state around what it opens, in order.
TLog RunLog(const std::string& opened) {
    return {"cursor wait", "drops off", "buttons run",  "open " + opened,
            "progress 0",  "cursor",    "buttons idle", "drops on"};
}

TLog Joined(std::initializer_list<TLog> parts) {
    TLog all;
    for (const TLog& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class MainWindowLogicTest : public ::testing::Test {
protected:
    // A window created (its lists loaded from an empty store) on the start-up arguments.
    TMainWindowLogic& Created(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), "kestrolyn");
        SetCommandLine(std::move(arguments));
        FView.Logic.SetDestinationMaker([this](const TDestinationName& destination) {
            return std::make_unique<TLoggedDestination>(FView, destination.PortName(),
                                                        FFailingRuns-- > 0);
        });
        FView.Logic.FormCreate();
        FView.Log.clear();
        return FView.Logic;
    }

#ifndef _WIN32
    TTempRegistry FStore; // under Wine the stage's own registry, which no test here writes
#endif
    TScriptedSpooler FSpooler;
    TFakeMainView FView;
    int FFailingRuns = 0; // this many runs raise, then they succeed
};

TEST_F(MainWindowLogicTest, CreationShowsTheFilePageAndTheIpPageAndEmptyTexts) {
    FView.Texts[TTextField::FileName] = "x";
    FView.Texts[TTextField::Macro] = "5";
    Created();
    EXPECT_EQ(FView.JobPage, TJobPage::PrintFile);
    EXPECT_EQ(FView.PrinterPage, TPrinterPage::IpPrinter);
    EXPECT_EQ(FView.Text(TTextField::FileName), "");
    EXPECT_EQ(FView.Text(TTextField::Address), "");
    EXPECT_EQ(FView.Text(TTextField::Macro), "5"); // no value of its own at creation
    EXPECT_TRUE(FView.Logic.FFirstActivation);
    EXPECT_TRUE(PrintOnDrop);
    EXPECT_FALSE(FView.DropsAccepted);
}

#ifndef _WIN32
TEST_F(MainWindowLogicTest, OnlyTheListsThatLoadedAreStoredAtTheEnd) {
    FStore.Put(PortListKey, "0", REG_SZ, std::string("192.0.2.10\0", 11));
    FStore.Put(MacroListKey, "0", REG_SZ, std::string("7\0", 2));
    FStore.Put(MacroListKey, "1", REG_DWORD, std::string("\7\0\0\0", 4));
    FStore.Put(FileListKey, "0", REG_SZ, std::string("/tmp/a.prn\0", 11));
    TMainWindowLogic& logic = FView.Logic;
    // The macro list's value raises: the steps after it are skipped.
    FView.Logic.RunGuarded([&] { logic.FormCreate(); });
    EXPECT_EQ(FView.Log, TLog{"box Invalid data type for '1'|Kestrolyn"});
    EXPECT_EQ(FView.Lists[TRecentList::Ports], TRecentItems{"192.0.2.10"});
    EXPECT_EQ(FView.Lists[TRecentList::Macros], TRecentItems{"7"}); // what came before the error
    EXPECT_TRUE(FView.Lists[TRecentList::Files].empty());
    EXPECT_FALSE(logic.FFirstActivation);
    FView.Lists = {{TRecentList::Ports, {"192.0.2.11"}},
                   {TRecentList::Macros, {"5"}},
                   {TRecentList::Files, {"/tmp/b.prn"}}};
    logic.FormDestroy();
    EXPECT_EQ(FStore.Stored(PortListKey, "0"), std::string("192.0.2.11\0", 11));
    EXPECT_EQ(FStore.StoredType(MacroListKey, "1"), REG_DWORD);
    EXPECT_EQ(FStore.Stored(MacroListKey, "0"), std::string("7\0", 2));
    EXPECT_EQ(FStore.Stored(FileListKey, "0"), std::string("/tmp/a.prn\0", 11));
}
#endif

TEST_F(MainWindowLogicTest, PrintPromotesTheThreeTextsRunsAndTellsOnlyANormalEnd) {
    const struct {
        int FailingRuns;
        TLog Tail;
    } cases[] = {
        {0, {"box Printing Done|Information"}},
        {1, {"box Error Open.|Kestrolyn"}},
    };
    for (const auto& c : cases) {
        TMainWindowLogic& logic = Created();
        FFailingRuns = c.FailingRuns;
        FView.Boxes.clear();
        FView.Lists = {{TRecentList::Files, {"b.prn", "A.PRN"}},
                       {TRecentList::Ports, {"192.0.2.10"}},
                       {TRecentList::Macros, {}}};
        FView.Texts = {{TTextField::FileName, "a.prn"},
                       {TTextField::Address, "192.0.2.11"},
                       {TTextField::Macro, "5"}};
        // The macro page is not shown: its text is promoted all the same.
        logic.RunHandler([&] { logic.PrintBtnClick(); });
        EXPECT_EQ(FView.Log, Joined({RunLog("IP:192.0.2.11 a.prn"), c.Tail})) << c.FailingRuns;
        EXPECT_EQ(FView.Lists[TRecentList::Files], (TRecentItems{"a.prn", "b.prn"}));
        EXPECT_EQ(FView.Lists[TRecentList::Ports], (TRecentItems{"192.0.2.11", "192.0.2.10"}));
        EXPECT_EQ(FView.Lists[TRecentList::Macros], TRecentItems{"5"});
        ASSERT_EQ(FView.Boxes.size(), 1u);
        EXPECT_EQ(FView.Boxes[0].Buttons, TMsgButtons::Ok);
        EXPECT_EQ(FView.Boxes[0].Icon, c.FailingRuns ? TMsgIcon::Error : TMsgIcon::None);
    }
}

TEST_F(MainWindowLogicTest, PrintWithEmptyTextsChangesNoListAndStillRuns) {
    TMainWindowLogic& logic = Created();
    FView.Lists = {{TRecentList::Files, {"b.prn"}}};
    FView.PrinterPage = TPrinterPage::MultiPrinter; // no destination: nothing sent
    logic.PrintBtnClick();
    EXPECT_EQ(FView.Lists[TRecentList::Files], TRecentItems{"b.prn"});
    EXPECT_EQ(FView.Log, (TLog{"cursor wait", "drops off", "buttons run", "progress 0", "cursor",
                               "buttons idle", "drops on", "box Printing Done|Information"}));
}

TEST_F(MainWindowLogicTest, ASpoolerRunAsksForThePrintersFirstOnce) {
    FSpooler.KnownPrinters = {"Office", "Lab"};
    TMainWindowLogic& logic = Created();
    FView.PrinterPage = TPrinterPage::WindowsPrinter;
    FView.Texts[TTextField::FileName] = "a.prn";
    logic.RunPrintJob();
    const TLog asking{"cursor wait", "drops off",    "buttons run", "progress 0",
                      "cursor",      "buttons idle", "drops on"};
    EXPECT_EQ(FView.Log, Joined({asking, RunLog("Office a.prn")}));
    EXPECT_EQ(FView.PrinterNames, (std::vector<std::string>{"Office", "Lab"}));
    FView.Log.clear();
    FView.Texts[TTextField::PrinterName] = "Lab";
    logic.RunPrintJob();
    EXPECT_EQ(FView.Log, RunLog("Lab a.prn"));
}

TEST_F(MainWindowLogicTest, StartupArgumentsSetPrintAndClose) {
    const struct {
        std::vector<std::string> Arguments;
        int FailingRuns;
        TLog Runs;
        std::string File, Address;
        bool Closed, Activated;
    } cases[] = {
        // The most recent entries fill what the arguments left empty.
        {{}, 0, {}, "recent.prn", "192.0.2.9", false, true},
        {{"-ip", "10.0.0.5", "report.prn"},
         0,
         {"open IP:10.0.0.5 report.prn"},
         "report.prn",
         "10.0.0.5",
         false,
         true},
        // The address was still empty when the file came.
        {{"report.prn", "-IP", "10.0.0.5"}, 0, {}, "report.prn", "10.0.0.5", false, true},
        {{"-IP", "10.0.0.5", "a.prn", "b.prn", "-CLOSE"},
         0,
         {"open IP:10.0.0.5 a.prn", "open IP:10.0.0.5 b.prn"},
         "b.prn",
         "10.0.0.5",
         true,
         true},
        {{"-CLOSE"}, 0, {}, "recent.prn", "192.0.2.9", true, true},
        {{"-Close"}, 0, {}, "recent.prn", "192.0.2.9", true, true},
        {{"-IP"}, 0, {}, "recent.prn", "192.0.2.9", false, true},
        {{"-IP", "-CLOSE"}, 0, {}, "recent.prn", "-CLOSE", false, true},
        {{"-IP:10.0.0.5", "--IP", "-X"}, 0, {}, "recent.prn", "192.0.2.9", false, true},
        // A failed run ends the processing: no close, no presets, done again next time.
        {{"-IP", "10.0.0.5", "a.prn", "b.prn", "-CLOSE"},
         1,
         {"open IP:10.0.0.5 a.prn"},
         "a.prn",
         "10.0.0.5",
         false,
         false},
    };
    for (const auto& c : cases) {
        const std::string label = ::testing::PrintToString(c.Arguments);
        FView.Closed = false;
        TMainWindowLogic& logic = Created(c.Arguments);
        FFailingRuns = c.FailingRuns;
        FView.Lists = {{TRecentList::Files, {"recent.prn", "older.prn"}},
                       {TRecentList::Ports, {"192.0.2.9"}}};
        FView.Boxes.clear();
        logic.RunHandler([&] { logic.FormActivate(); });
        TLog runs;
        for (const std::string& line : FView.Log)
            if (line.rfind("open ", 0) == 0)
                runs.push_back(line);
        EXPECT_EQ(runs, c.Runs) << label;
        EXPECT_EQ(FView.Text(TTextField::FileName), c.File) << label;
        EXPECT_EQ(FView.Text(TTextField::Address), c.Address) << label;
        EXPECT_EQ(FView.PrinterPage, TPrinterPage::IpPrinter) << label;
        EXPECT_EQ(FView.Closed, c.Closed) << label;
        // The program ends once the handler is done, not inside it.
        EXPECT_EQ(!FView.Log.empty() && FView.Log.back() == "end", c.Closed) << label;
        EXPECT_EQ(logic.FFirstActivation, !c.Activated) << label;
        EXPECT_TRUE(FView.DropsAccepted) << label;
        // Neither entry enters a list, and no "Printing Done" follows.
        EXPECT_EQ(FView.Lists[TRecentList::Files], (TRecentItems{"recent.prn", "older.prn"}));
        EXPECT_EQ(FView.Boxes.size(), static_cast<size_t>(c.FailingRuns)) << label;
    }
}

TEST_F(MainWindowLogicTest, ASecondActivationDoesNothing) {
    TMainWindowLogic& logic = Created({"-IP", "10.0.0.5", "a.prn"});
    logic.FormActivate();
    FView.Log.clear();
    logic.FormActivate();
    EXPECT_TRUE(FView.Log.empty());
}

class TFakeDrop : public IDroppedFiles {
public:
    explicit TFakeDrop(std::vector<std::string> names) : FNames(std::move(names)) {}
    int Count() const override { return static_cast<int>(FNames.size()); }
    std::string QueryFile(int index) const override {
        return FNames.at(static_cast<size_t>(index));
    }
    void Release() override { ++Releases; }
    int Releases = 0;

private:
    std::vector<std::string> FNames;
};

TEST_F(MainWindowLogicTest, EachDroppedFileIsPrintedAndTheDropAlwaysReleased) {
    const struct {
        bool PrintOnDrop;
        int FailingRuns;
        TLog Runs;
        std::string File;
    } cases[] = {
        {true, 0, {"open Office a", "open Office b", "open Office c"}, "c"},
        {true, 1, {"open Office a"}, "a"}, // the names after a failed run are not handled
        {false, 0, {}, "c"},
    };
    FSpooler.KnownPrinters = {"Office"};
    for (const auto& c : cases) {
        TMainWindowLogic& logic = Created();
        PrintOnDrop = c.PrintOnDrop;
        FFailingRuns = c.FailingRuns;
        FView.PrinterPage = TPrinterPage::WindowsPrinter;
        logic.FillPrinterList();
        FView.DropsAccepted = false;
        TFakeDrop drop({"a", "b", "c"});
        if (c.FailingRuns)
            EXPECT_THROW(logic.WMDropFiles(drop), Exception);
        else
            logic.WMDropFiles(drop);
        TLog runs;
        for (const std::string& line : FView.Log)
            if (line.rfind("open ", 0) == 0)
                runs.push_back(line);
        EXPECT_EQ(runs, c.Runs) << c.FailingRuns;
        EXPECT_EQ(FView.Text(TTextField::FileName), c.File);
        EXPECT_EQ(drop.Releases, 1);
        EXPECT_EQ(FView.DropsAccepted, !c.Runs.empty()); // on again after every run
    }
}

TEST_F(MainWindowLogicTest, ClosingDuringARunAsksAndClosesAfterIt) {
    const struct {
        TMsgResult Answer;
        TLog Tail;
    } cases[] = {
        {TMsgResult::Yes, {"box Printing Done|Information", "close", "end"}},
        // The job goes on to its end, and then the program ends as the close asked.
        {TMsgResult::No, {"box Printing Done|Information", "close", "end"}},
    };
    for (const auto& c : cases) {
        TMainWindowLogic& logic = Created();
        FView.Closed = false;
        FView.Texts[TTextField::FileName] = "a.prn";
        FView.Texts[TTextField::Address] = "192.0.2.10";
        FView.Answers = {c.Answer, c.Answer};
        bool asked = false;
        FView.OnMessageRound = [&] {
            if (!std::exchange(asked, true))
                FView.CloseWindow(); // the title bar's close, twice
            FView.CloseWindow();
        };
        logic.RunHandler([&] { logic.PrintBtnClick(); });
        FView.OnMessageRound = nullptr;
        const TLog during{"cursor wait",
                          "drops off",
                          "buttons run",
                          "open IP:192.0.2.10 a.prn",
                          "round",
                          "close",
                          "box Do you want to cancel|CANCEL",
                          "close"};
        const TLog after{"progress 0", "cursor", "buttons idle", "drops on"};
        // Asked once, whatever the answer: the close stands.
        EXPECT_EQ(FView.Log, Joined({during, after, c.Tail}));
        EXPECT_TRUE(FView.Closed);
        EXPECT_EQ(logic.FCancelRequested, c.Answer == TMsgResult::Yes);
        EXPECT_EQ(FView.Boxes.at(0).Buttons, TMsgButtons::YesNo);
    }
}

// The session ends: as Exit when idle; during a run, a confirmed cancel and then the close,
// with no box for nobody to answer.
TEST_F(MainWindowLogicTest, EndOfSessionClosesAndCancelsARunWithoutABox) {
    TMainWindowLogic& logic = Created();
    FView.Texts[TTextField::FileName] = "a.prn";
    FView.Texts[TTextField::Address] = "192.0.2.10";
    FView.Texts[TTextField::Macro] = "7";
    FView.OnMessageRound = [&] { logic.EndSession(); };
    FFailingRuns = 1; // the cancelled run ends with an error
    logic.RunHandler([&] { logic.PrintBtnClick(); });
    FView.OnMessageRound = nullptr;
    EXPECT_EQ(FView.Log, Joined({{"cursor wait", "drops off", "buttons run",
                                  "open IP:192.0.2.10 a.prn", "round"},
                                 {"progress 0", "cursor", "buttons idle", "drops on"},
                                 {"close", "end"}}));
    EXPECT_TRUE(FView.Boxes.empty());
    EXPECT_TRUE(FView.Closed);
    EXPECT_TRUE(logic.FCancelRequested);
    EXPECT_TRUE(logic.ConfirmCancel()); // a question still to come is answered Yes
    EXPECT_TRUE(FView.Boxes.empty());
    // The lists were promoted before the run, and are stored as at any end.
    EXPECT_EQ(FView.Lists[TRecentList::Macros], TRecentItems{"7"});

    // Idle: as Exit.
    Created();
    FView.Closed = false;
    logic.RunHandler([&] { logic.EndSession(); });
    EXPECT_EQ(FView.Log, (TLog{"close", "end"}));
    EXPECT_TRUE(FView.Closed);
}

TEST_F(MainWindowLogicTest, CancelOnlySetsTheRequestAndTheWaitHookGivesUpOnlyARunsWait) {
    TMainWindowLogic& logic = Created();
    logic.CancelBtnClick();
    EXPECT_TRUE(logic.FCancelRequested);
    EXPECT_TRUE(FView.Log.empty());
    EXPECT_EQ(logic.WaitHookRound(), TWaitVerdict::Continue); // no run: the wait goes on
    logic.EnterBusyState();
    EXPECT_FALSE(logic.FCancelRequested); // what the last run left is forgotten
    logic.CancelBtnClick();
    EXPECT_EQ(logic.WaitHookRound(), TWaitVerdict::Abandon);
    logic.LeaveBusyState();
}

} // namespace
