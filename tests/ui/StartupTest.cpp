#include "CapturePrinter.h"
#include "app/RecentLists.h"
#include "platform/Exceptions.h"
#include "support/MessageOf.h"
#include "support/ScriptedSpooler.h"
#include "support/TempDir.h"
#include "ui/WindowFixture.h"
#include <QDropEvent>
#include <QEventLoop>
#include <QMimeData>
#include <QUrl>
#include <chrono>

namespace {

class StartupTest : public WindowFixture {
protected:
    std::string Address() const { return "127.0.0.1:" + std::to_string(FPrinter.Port()); }

    TTempDir FDir;
    TCapturePrinter FPrinter;
    TScriptedSpooler FSpooler;
};

TEST_F(StartupTest, PrintPromotesAllThreeTextsBeforeTheRunWhateverThePage) {
    PutList(PortListKey, {"192.0.2.10", "192.0.2.11"});
    PutList(MacroListKey, {"7"});
    TForm1& w = NewWindow();
    ShowAndSettle();
    w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
    w.WindowsPrinterComboBox->setEditText("Nowhere"); // the spooler does not know it
    w.IpPortName->setEditText("192.0.2.11");
    w.MacroToInvoke->setEditText("5");
    w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("a.prn", "abc")));
    w.PrintBtn->click();
    EXPECT_EQ(ItemsOf(*w.IpPortName), QStringList({"192.0.2.11", "192.0.2.10"}));
    EXPECT_EQ(ItemsOf(*w.MacroToInvoke), QStringList({"5", "7"}));
    EXPECT_EQ(ItemsOf(*w.FileToPrint->ComboBox()),
              QStringList({QString::fromStdString(FDir.Path("a.prn"))}));
    // The run itself ends with its destination's error, and no "Printing Done".
    EXPECT_EQ(ErrorBoxes(),
              std::vector<std::string>{"Error Open Nowhere. The printer name is invalid (1801)"});
    EXPECT_EQ(DoneBoxes(), 0);
}

TEST_F(StartupTest, PrintWithNothingEnteredChangesNoListAndStillRuns) {
    PutList(PortListKey, {"192.0.2.10"});
    TForm1& w = NewWindow();
    w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
    w.WindowsPrinterComboBox->setEditText("Nowhere");
    EXPECT_EQ(MessageOf([&] { w.PrintBtnClick(w.PrintBtn); }),
              "Error Open Nowhere. The printer name is invalid (1801)");
    EXPECT_EQ(ItemsOf(*w.IpPortName), QStringList({"192.0.2.10"}));
    EXPECT_EQ(w.MacroToInvoke->count(), 0);
    EXPECT_EQ(w.FileToPrint->ComboBox()->count(), 0);
    EXPECT_EQ(FSpooler.Calls, std::vector<std::string>{"OpenPrinter Nowhere"});
    EXPECT_EQ(DoneBoxes(), 0);
}

TEST_F(StartupTest, NoPrintingDoneAfterAFailedOrCancelledRun) {
    TForm1& w = NewWindow();
    w.SetMessageLoopClock(EveryRoundDue()); // the click on Cancel is seen however short the job
    ShowAndSettle();
    w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
    w.WindowsPrinterComboBox->setEditText("Office");
    w.FileToPrint->SetFileName(QString::fromStdString(FDir.Path("missing.prn")));
    w.PrintBtn->click();
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"File not found."});

    w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("big.prn", PatternBytes(8000))));
    QTimer::singleShot(0, &w, [&] { w.CancelBtn->click(); });
    FBoxes.Answer(TMsgResult::Yes); // "Do you want to cancel"
    w.PrintBtn->click();
    EXPECT_EQ(FBoxes.Shown.at(1).Text, "Do you want to cancel");
    EXPECT_EQ(FBoxes.Shown.at(1).Caption, "CANCEL");
    EXPECT_EQ(FBoxes.Shown.at(1).Buttons, TMsgButtons::YesNo);
    EXPECT_EQ(ErrorBoxes().back(), "Canceled by user.");
    EXPECT_EQ(DoneBoxes(), 0);
    EXPECT_TRUE(w.PrintBtn->isEnabled());
    EXPECT_FALSE(w.CancelBtn->isEnabled());
    EXPECT_EQ(w.ProgressBar1->value(), 0);
}

TEST_F(StartupTest, WithoutArgumentsTheMostRecentEntriesAreFilledIn) {
    PutList(PortListKey, {"192.0.2.10", "192.0.2.11"});
    PutList(FileListKey, {"/tmp/last.prn"});
    TForm1& w = NewWindow();
    ShowAndSettle();
    EXPECT_EQ(w.IpPortName->currentText(), "192.0.2.10");
    EXPECT_EQ(w.FileToPrint->FileName(), "/tmp/last.prn");
    EXPECT_EQ(w.MacroToInvoke->currentText(), "");
    EXPECT_TRUE(w.acceptDrops());
    EXPECT_FALSE(w.FFirstActivation);
    EXPECT_EQ(FPrinter.ConnectionCount(), 0u);
}

TEST_F(StartupTest, ArgumentsChooseAddressPrintFilesAndClose) {
    PutList(PortListKey, {"192.0.2.99"});
    PutList(FileListKey, {"/tmp/last.prn"});
    const std::string report = FDir.Write("report.prn", PatternBytes(5000, 1));
    const std::string a = FDir.Write("a.prn", PatternBytes(3000, 2));
    const std::string b = FDir.Write("b.prn", PatternBytes(2000, 3));
    const std::string slash = FDir.Write("-x.prn", "slash"); // a full path starts with "/"
    const struct {
        std::vector<std::string> Arguments;
        std::vector<std::string> Printed;
        std::string Address;
        std::string FileName;
        bool Closed;
    } cases[] = {
        {{}, {}, "192.0.2.99", "/tmp/last.prn", false},
        {{"-ip", Address(), report}, {report}, Address(), report, false},
        {{report, "-IP", Address()}, {}, Address(), report, false},
        {{"-IP", Address(), a, b, "-CLOSE"}, {a, b}, Address(), b, true},
        {{"-CLOSE"}, {}, "192.0.2.99", "/tmp/last.prn", true},
        {{"-IP"}, {}, "192.0.2.99", "/tmp/last.prn", false},
        {{"-IP", "-CLOSE"}, {}, "-CLOSE", "/tmp/last.prn", false},
        {{"-Close"}, {}, "192.0.2.99", "/tmp/last.prn", true},
        {{"-IP:" + Address(), "--IP", "-X", a}, {}, "192.0.2.99", a, false},
        {{"-IP", Address(), slash}, {slash}, Address(), slash, false},
    };
    size_t jobs = 0;
    for (const auto& c : cases) {
        const std::string label = c.Arguments.empty() ? "(none)" : c.Arguments.front();
        TForm1& w = NewWindow(c.Arguments);
        ShowAndSettle();
        jobs += c.Printed.size();
        ASSERT_TRUE(FPrinter.WaitForJobs(jobs)) << label;
        const auto received = FPrinter.Jobs();
        ASSERT_EQ(received.size(), jobs) << label;
        for (size_t i = 0; i < c.Printed.size(); ++i)
            EXPECT_EQ(received[jobs - c.Printed.size() + i], ReadWholeFile(c.Printed[i])) << label;
        EXPECT_EQ(w.IpPortName->currentText().toStdString(), c.Address) << label;
        EXPECT_EQ(w.FileToPrint->FileName().toStdString(), c.FileName) << label;
        EXPECT_EQ(!w.isVisible(), c.Closed) << label;
        EXPECT_EQ(w.PrinterSelectPageControl->currentWidget(), w.IpPrinter) << label;
        // Neither entry enters a recent list, and no "Printing Done" follows.
        EXPECT_EQ(ItemsOf(*w.IpPortName), QStringList({"192.0.2.99"})) << label;
        EXPECT_EQ(ItemsOf(*w.FileToPrint->ComboBox()), QStringList({"/tmp/last.prn"})) << label;
        EXPECT_TRUE(FBoxes.Shown.empty()) << label;
        EXPECT_FALSE(w.FFirstActivation) << label;
    }
}

TEST_F(StartupTest, FailingArgumentRunStopsTheStartUpProcessing) {
    const std::string a = FDir.Write("a.prn", "abc");
    FPrinter.Stop(); // nothing listens there any more
    TForm1& w = NewWindow({"-IP", Address(), a, "-CLOSE"});
    ShowAndSettle();
    ASSERT_EQ(ErrorBoxes().size(), 1u);
    EXPECT_EQ(ErrorBoxes()[0], "Error Open 5 127.0.0.1. Connection refused (10061)");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.FileToPrint->FileName().toStdString(), a);
    EXPECT_TRUE(w.FFirstActivation);
    EXPECT_TRUE(w.acceptDrops()); // the run's own clean-up accepts drops again
}

TEST_F(StartupTest, DroppedFilesArePrintedOneRunEachInOrder) {
    TForm1& w = NewWindow();
    ShowAndSettle();
    w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
    w.WindowsPrinterComboBox->setEditText("Office");
    const std::vector<std::string> names = {FDir.Write("1.prn", "one"), FDir.Write("2.prn", "two"),
                                            FDir.Write("3.prn", "three")};
    TDropFiles drop(names);
    w.WMDropFiles(drop);
    EXPECT_TRUE(drop.Released());
    EXPECT_EQ(FSpooler.Data, "onetwothree");
    EXPECT_EQ(std::count(FSpooler.Calls.begin(), FSpooler.Calls.end(), "StartDoc2 42"), 3);
    EXPECT_EQ(w.FileToPrint->FileName().toStdString(), names[2]);
    EXPECT_TRUE(FBoxes.Shown.empty());
}

TEST_F(StartupTest, FilesDroppedFromTheDesktopArriveAsLocalNames) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/one.prn"), QUrl("https://example.invalid/r.prn"),
                  QUrl::fromLocalFile("/tmp/two words.prn")});
    EXPECT_EQ(DroppedLocalFiles(data),
              (std::vector<std::string>{"/tmp/one.prn", "/tmp/two words.prn"}));
    data.setText("not a file");
    data.setUrls({});
    EXPECT_TRUE(DroppedLocalFiles(data).empty());
}

TEST_F(StartupTest, DroppedNameIsUsedWholeAndAFailureSkipsTheRest) {
    TForm1& w = NewWindow();
    ShowAndSettle();
    w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
    w.WindowsPrinterComboBox->setEditText("Office");
    // A name whose first 255 characters name another file that exists.
    const std::string shorter = FDir.Path(std::string(254 - FDir.Path().size(), 's'));
    FDir.Write(shorter.substr(FDir.Path().size() + 1), "the wrong file");
    ASSERT_EQ(shorter.size(), 255u);
    const std::string longer = shorter + std::string(17, 'l');
    TDropFiles drop({longer, FDir.Write("never.prn", "never")});
    EXPECT_THROW(w.WMDropFiles(drop), EInOutError);
    EXPECT_TRUE(drop.Released());
    EXPECT_EQ(w.FileToPrint->FileName().toStdString(), longer);
    EXPECT_EQ(FSpooler.Data, "");
}

TEST_F(StartupTest, DropsAreRefusedAndTheWindowBusyDuringARun) {
    TForm1& w = NewWindow({"-IP", Address()});
    ShowAndSettle();
    w.SetMessageLoopClock(EveryRoundDue()); // the window is looked at in the run's first round
    ASSERT_TRUE(w.acceptDrops());
    w.FileToPrint->SetFileName(QString::fromStdString(FDir.Write("a.prn", PatternBytes(50000))));
    bool acceptedDuringRun = true, hourglass = false, printEnabled = true, exitEnabled = true,
         cancelEnabled = false;
    QTimer::singleShot(0, &w, [&] {
        acceptedDuringRun = w.acceptDrops();
        hourglass = QApplication::overrideCursor() &&
                    QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        printEnabled = w.PrintBtn->isEnabled();
        exitEnabled = w.ExitBtn->isEnabled();
        cancelEnabled = w.CancelBtn->isEnabled();
    });
    w.RunPrintJob();
    EXPECT_FALSE(acceptedDuringRun);
    EXPECT_TRUE(hourglass);
    EXPECT_FALSE(printEnabled);
    EXPECT_FALSE(exitEnabled);
    EXPECT_TRUE(cancelEnabled);
    EXPECT_TRUE(w.acceptDrops());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
