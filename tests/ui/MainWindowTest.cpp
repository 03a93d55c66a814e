#include "platform/Registry.h"
#include "support/RecordingRegistry.h"
#include "support/ScriptedSpooler.h"
#include "ui/RecentLists.h"
#include "ui/WindowFixture.h"

#include <QTest>

namespace {

using MainWindowTest = WindowFixture;

TEST_F(MainWindowTest, CreatedWindowShowsItsInitialState) {
    TScriptedSpooler spooler;
    spooler.KnownPrinters = {"Office", "Lab"};
    PutList(PortListKey, {"192.0.2.10", "192.0.2.11"});
    PutList(MacroListKey, {"5", "7"});
    PutList(FileListKey, {"/tmp/a.prn"});
    TForm1& w = NewWindow();
    EXPECT_EQ(Form1, &w);
    // Built from project(VERSION): a new version changes the title only together with this line.
    EXPECT_EQ(w.windowTitle(), "Kestrolyn Version 0.4");
    const double scale = w.logicalDpiX() / 120.0;
    EXPECT_EQ(w.size(), QSize(qRound(679 * scale), qRound(256 * scale)));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()); // fixed border
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.JobSelectPageControl->currentWidget(), w.PrintFile);
    EXPECT_EQ(w.PrinterSelectPageControl->currentWidget(), w.IpPrinter);
    EXPECT_FALSE(w.PrinterSelectPageControl->isTabVisible(3));
    EXPECT_EQ(w.PrinterSelectPageControl->tabText(3), "Many Printers");
    EXPECT_EQ(ItemsOf(*w.WindowsPrinterComboBox), QStringList({"Office", "Lab"}));
    EXPECT_EQ(w.WindowsPrinterComboBox->currentText(), "Office");
    EXPECT_EQ(ItemsOf(*w.IpPortName), QStringList({"192.0.2.10", "192.0.2.11"}));
    EXPECT_EQ(w.IpPortName->currentText(), "");
    EXPECT_EQ(ItemsOf(*w.MacroToInvoke), QStringList({"5", "7"}));
    EXPECT_EQ(w.MacroToInvoke->currentText(), ""); // even with stored macro numbers
    EXPECT_EQ(ItemsOf(*w.FileToPrint->ComboBox()), QStringList({"/tmp/a.prn"}));
    EXPECT_EQ(w.FileToPrint->FileName(), "");
    EXPECT_EQ(w.LptSelect->ItemIndex(), 0);
    EXPECT_EQ(w.ProgressBar1->value(), 0);
    EXPECT_EQ(w.ProgressBar1->maximum(), 100);
    EXPECT_TRUE(w.PrintBtn->isEnabled());
    EXPECT_TRUE(w.ExitBtn->isEnabled());
    EXPECT_FALSE(w.CancelBtn->isEnabled());
    EXPECT_TRUE(w.FFirstActivation);
    EXPECT_FALSE(w.FCancelRequested);
    EXPECT_TRUE(PrintOnDrop);
    EXPECT_FALSE(w.acceptDrops()); // until the start-up processing is done
    EXPECT_TRUE(FBoxes.Shown.empty());
}

TEST_F(MainWindowTest, NoPrinterInstalledLeavesThePrinterListEmpty) {
    TScriptedSpooler spooler;
    spooler.KnownPrinters = {};
    TForm1& w = NewWindow();
    EXPECT_EQ(w.WindowsPrinterComboBox->count(), 0);
    EXPECT_EQ(w.WindowsPrinterComboBox->currentText(), "");
}

TEST_F(MainWindowTest, WrongValueTypeStopsTheCreationStepsAndIsShown) {
    TScriptedSpooler spooler;
    PutList(PortListKey, {"192.0.2.10"});
    FStore.Put(MacroListKey, "0", 4, std::string("\5\0\0\0", 4));
    PutList(FileListKey, {"/tmp/a.prn"});
    TForm1& w = NewWindow();
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Invalid data type for '0'"});
    EXPECT_EQ(FBoxes.Shown.at(0).Caption, QApplication::applicationDisplayName());
    EXPECT_EQ(ItemsOf(*w.IpPortName), QStringList({"192.0.2.10"}));
    EXPECT_EQ(w.MacroToInvoke->count(), 0);
    EXPECT_EQ(w.FileToPrint->ComboBox()->count(), 0);
    EXPECT_FALSE(w.FFirstActivation);
    EXPECT_EQ(w.PrinterSelectPageControl->currentWidget(), w.WindowsPrinter);
    ShowAndSettle(); // no start-up processing: drops stay refused
    EXPECT_FALSE(w.acceptDrops());
}

TEST_F(MainWindowTest, DestroyingTheWindowStoresTheListsInOrder) {
    TScriptedSpooler spooler;
    TForm1& w = NewWindow();
    w.IpPortName->addItem("192.0.2.10");
    w.MacroToInvoke->addItem("5");
    w.FileToPrint->ComboBox()->addItem("/tmp/a.prn");
    FWindow.reset();
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(PortListKey, false));
    EXPECT_EQ(registry.ReadString("0"), "192.0.2.10");
    ASSERT_TRUE(registry.OpenKey(MacroListKey, false));
    EXPECT_EQ(registry.ReadString("0"), "5");
    ASSERT_TRUE(registry.OpenKey(FileListKey, false));
    EXPECT_EQ(registry.ReadString("0"), "/tmp/a.prn");
    EXPECT_TRUE(FBoxes.Shown.empty());
}

TEST_F(MainWindowTest, FailedStoreSkipsTheListsAfterIt) {
    TScriptedSpooler spooler;
    TForm1& w = NewWindow();
    w.IpPortName->addItem("192.0.2.10");
    w.MacroToInvoke->addItem("5");
    w.FileToPrint->ComboBox()->addItem("/tmp/a.prn");
    TFailingRegistry failing;
    failing.FailSetOf = "0";
    FWindow.reset();
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Failed to set data for '0'"});
    TRegistry registry;
    EXPECT_TRUE(registry.OpenKey(PortListKey, false)); // created, then the write failed
    EXPECT_FALSE(registry.OpenKey(MacroListKey, false));
    EXPECT_FALSE(registry.OpenKey(FileListKey, false));
}

TEST_F(MainWindowTest, ExitClosesAndCancelOnlySetsTheRequest) {
    TScriptedSpooler spooler;
    TForm1& w = NewWindow();
    ShowAndSettle();
    w.CancelBtnClick(w.CancelBtn);
    EXPECT_TRUE(w.FCancelRequested);
    EXPECT_TRUE(w.isVisible());
    w.ExitBtn->click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, EscapePressesCancelOnlyWhileItIsEnabled) {
    TScriptedSpooler spooler;
    TForm1& w = NewWindow();
    ShowAndSettle();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.FCancelRequested);
    w.CancelBtn->setEnabled(true); // as during a run
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.FCancelRequested);
}

TEST_F(MainWindowTest, ErrorBoxAddsAFullStopOnlyAfterLaterCharacters) {
    EXPECT_EQ(ErrorBoxText("Canceled by user"), "Canceled by user.");
    EXPECT_EQ(ErrorBoxText("Error Open 5 192.0.2.10. Connection refused (10061)"),
              "Error Open 5 192.0.2.10. Connection refused (10061)");
    EXPECT_EQ(ErrorBoxText("done."), "done.");
    EXPECT_EQ(ErrorBoxText("File not found"), "File not found.");
    EXPECT_EQ(ErrorBoxText(""), "");
}

} // namespace
