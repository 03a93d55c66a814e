#include "app/RecentLists.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "platform/posix/SpoolerModule.h"
#include "ports/Port.h"
#include "support/FailingRegistry.h"
#include "support/ScriptedSpooler.h"
#include "support/TempDir.h"
#include "ui/WindowFixture.h"

#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTest>

namespace {

using MainWindowTest = WindowFixture;

// A scripted spooler that counts how often the printer list is asked for.
struct TCountingSpooler : TScriptedSpooler {
    // Goes up before the base class answers, so a request counts whatever list comes back, even an
    // empty one.
    int Lists = 0;
    std::vector<std::string> Printers() override {
        ++Lists;
        return TScriptedSpooler::Printers();
    }
};

TEST_F(MainWindowTest, CreatedWindowShowsItsInitialState) {
    TCountingSpooler spooler;
    spooler.KnownPrinters = {"Office", "Lab"};
    // Stored before NewWindow, since the lists are read while the window is being created; entries
    // put later would not show up in the combo boxes.
    PutList(PortListKey, {"192.0.2.10", "192.0.2.11"});
    PutList(MacroListKey, {"5", "7"});
    PutList(FileListKey, {"/tmp/a.prn"});
    TForm1& w = NewWindow();
    EXPECT_EQ(Form1, &w);
    // Built from project(VERSION): a new version changes the title only together with this line.
    EXPECT_EQ(w.windowTitle(), "Kestrolyn Version 0.4");
    // The sizes are given for 120 dpi. At 96 dpi the scale is 0.8, so 679 x 256 becomes 543.2 x
    // 204.8 and rounds to 543 x 205.
    const double scale = w.logicalDpiX() / 120.0;
    EXPECT_EQ(w.size(), QSize(qRound(679 * scale), qRound(256 * scale)));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()); // fixed border
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.JobSelectPageControl->currentWidget(), w.PrintFile);
    EXPECT_EQ(w.PrinterSelectPageControl->currentWidget(), w.IpPrinter);
    EXPECT_FALSE(w.PrinterSelectPageControl->isTabVisible(3));
    EXPECT_EQ(w.PrinterSelectPageControl->tabText(3), "Many Printers");
    // The printer list waits for its page: creating the window never asks the scheduler.
    EXPECT_EQ(spooler.Lists, 0);
    // Two printers are known to the spooler, so an empty box here means that they were not
    // fetched, not that there are none.
    EXPECT_EQ(w.WindowsPrinterComboBox->count(), 0);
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

TEST_F(MainWindowTest, PrinterListIsAskedForWhenItsPageIsFirstShown) {
    TCountingSpooler spooler;
    spooler.KnownPrinters = {"Office", "Lab"};
    TForm1& w = NewWindow();
    ShowAndSettle();
    EXPECT_EQ(spooler.Lists, 0); // the "IP Printer" page is the one shown
    w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
    Settle();
    EXPECT_EQ(spooler.Lists, 1);
    EXPECT_EQ(ItemsOf(*w.WindowsPrinterComboBox), QStringList({"Office", "Lab"}));
    // The first printer of the list is the preset.
    EXPECT_EQ(w.WindowsPrinterComboBox->currentText(), "Office");
    // Differs from the preset on purpose: if showing the page again set the preset once more, the
    // text would go back to "Office".
    w.WindowsPrinterComboBox->setEditText("Lab");
    w.PrinterSelectPageControl->setCurrentWidget(w.IpPrinter);
    w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
    Settle();
    EXPECT_EQ(spooler.Lists, 1); // asked once
    EXPECT_EQ(w.WindowsPrinterComboBox->currentText(), "Lab");
}

// A program whose spooler backend cannot be loaded says so on the printer page, in the standard
// error box, rather than show a list that is merely empty; the next showing asks again.
TEST_F(MainWindowTest, PrinterPageShowsASpoolerModuleThatCannotBeLoaded) {
    // The folder is new and nothing is written to it, so the module path names no file.
    // LoadSpoolerModule still returns an object; the failure only comes up when the page asks for
    // the printers.
    const TTempDir dir;
    const std::string module = dir.Path("kestrolyn-cups.so");
    const std::unique_ptr<ISpoolerApi> spooler = LoadSpoolerModule(module, TSpoolerBounds{});
    const TScopedBackend<ISpoolerApi> inUse(*spooler);
    TForm1& w = NewWindow();
    ShowAndSettle();
    // The boxes add up over the passes, so the pass number is also the expected count: one box
    // after the first showing, two after the second.
    for (size_t showing = 1; showing <= 2; ++showing) {
        w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
        Settle();
        const std::vector<std::string> errors = ErrorBoxes();
        ASSERT_EQ(errors.size(), showing);
        // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
        // The loader's own wording between this prefix and the final code is left unchecked, as it
        // can differ between systems.
        EXPECT_EQ(errors.back().rfind("Error listing printers. The spooler module " + module +
                                          " cannot be loaded: ",
                                      0),
                  0u)
            << errors.back();
        EXPECT_EQ(errors.back().substr(errors.back().size() - 6), " (126)") << errors.back();
        EXPECT_EQ(w.WindowsPrinterComboBox->count(), 0);
        // Leaves the page so that the next pass really changes to it; selecting the page that is
        // already current would not count as a new showing.
        w.PrinterSelectPageControl->setCurrentWidget(w.IpPrinter);
    }
}

TEST_F(MainWindowTest, RunToASpoolerPrinterGetsThePresetWithoutThePageShown) {
    const struct {
        std::vector<std::string> Installed;
        QString Entered;
        QString Used;
    } cases[] = {
        {{"Office", "Lab"}, "", "Office"},
        {{"Office", "Lab"}, "Lab", "Lab"}, // what was entered stays
        {{}, "", ""},                      // no printer installed: no preset
    };
    for (const auto& c : cases) {
        // A new spooler for each case, so that Lists and Calls start empty and the checks below
        // see this case only.
        TCountingSpooler spooler;
        spooler.KnownPrinters = c.Installed;
        TForm1& w = NewWindow();
        w.PrinterSelectPageControl->setCurrentWidget(w.WindowsPrinter);
        w.WindowsPrinterComboBox->setEditText(c.Entered);
        // A macro job needs no file, so the printer name is the only input that varies between the
        // cases.
        w.JobSelectPageControl->setCurrentWidget(w.InvokeMacro);
        w.MacroToInvoke->setEditText("5");
        try {
            w.RunPrintJob();
        } catch (const Exception&) {
            // an unknown printer may be an error; the name it was asked for is what counts
        }
        // One request is expected in all three cases: also when a name was entered, and when the
        // answer is an empty list.
        EXPECT_EQ(spooler.Lists, 1) << c.Used.toStdString();
        EXPECT_EQ(w.WindowsPrinterComboBox->currentText(), c.Used);
        // The case without a printer has no name to compare, and Calls.at(0) would throw if
        // nothing had been recorded.
        if (!c.Used.isEmpty()) {
            EXPECT_EQ(spooler.Calls.at(0), "OpenPrinter " + c.Used.toStdString());
        }
    }
}

TEST_F(MainWindowTest, WrongValueTypeStopsTheCreationStepsAndIsShown) {
    TScriptedSpooler spooler;
    PutList(PortListKey, {"192.0.2.10"});
    // The length has to be passed: built from the literal alone, the string would end at the first
    // zero byte and hold one byte instead of four. The type 4 is what makes reading this entry as
    // text fail.
    FStore.Put(MacroListKey, "0", 4, std::string("\5\0\0\0", 4));
    PutList(FileListKey, {"/tmp/a.prn"});
    TForm1& w = NewWindow();
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Invalid data type for '0'"});
    EXPECT_EQ(FBoxes.Shown.at(0).Caption, "Kestrolyn"); // the application's title
    // Shows the loading order. The port list was read before the bad macro entry and stays; the
    // file list comes after it and is empty, although its stored entry is valid.
    EXPECT_EQ(ItemsOf(*w.IpPortName), QStringList({"192.0.2.10"}));
    EXPECT_EQ(w.MacroToInvoke->count(), 0);
    EXPECT_EQ(w.FileToPrint->ComboBox()->count(), 0);
    // After an undisturbed creation this flag is true and the IP page is in front. Both differ
    // here because the error also skips the creation steps that follow the lists.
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
    // Destroying the window writes the lists, so the registry is read only after this. The
    // reference w dangles from here on and must not be used.
    FWindow.reset();
    TRegistry registry;
    // With false, OpenKey does not create a missing key but returns false, so the assertion itself
    // proves that the window wrote the key.
    ASSERT_TRUE(registry.OpenKey(PortListKey, false));
    EXPECT_EQ(registry.ReadString("0"), "192.0.2.10");
    ASSERT_TRUE(registry.OpenKey(MacroListKey, false));
    EXPECT_EQ(registry.ReadString("0"), "5");
    ASSERT_TRUE(registry.OpenKey(FileListKey, false));
    EXPECT_EQ(registry.ReadString("0"), "/tmp/a.prn");
    EXPECT_TRUE(FBoxes.Shown.empty());
}

TEST_F(MainWindowTest, FailedStoreSkipsTheListsAfterItWithoutABox) {
    TScriptedSpooler spooler;
    TForm1& w = NewWindow();
    w.IpPortName->addItem("192.0.2.10");
    w.MacroToInvoke->addItem("5");
    w.FileToPrint->ComboBox()->addItem("/tmp/a.prn");
    TFailingRegistry failing;
    // Each list names its first entry "0", so the very first write, that of the port list, is the
    // one that fails. Set up after NewWindow, so creation runs undisturbed.
    failing.FailSetOf = "0";
    FWindow.reset();
    // The window is gone: a box would be left with nobody to answer it.
    EXPECT_TRUE(FBoxes.Shown.empty());
    TRegistry registry;
    EXPECT_TRUE(registry.OpenKey(PortListKey, false)); // created, then the write failed
    EXPECT_FALSE(registry.OpenKey(MacroListKey, false));
    EXPECT_FALSE(registry.OpenKey(FileListKey, false));
}

TEST_F(MainWindowTest, ListsALockedStoreDidNotGiveNeverReplaceItsEntries) {
    TScriptedSpooler spooler;
    PutList(PortListKey, {"192.0.2.10", "192.0.2.11"});
    PutList(MacroListKey, {"5"});
    PutList(FileListKey, {"/tmp/a.prn"});
    TForm1* w = nullptr;
    {
        TStoreLock lock(FStore.Path()); // another program's, while the window is created
        ASSERT_TRUE(lock.Held());
        w = &NewWindow();
    }
    QComboBox* const lists[] = {w->IpPortName, w->MacroToInvoke, w->FileToPrint->ComboBox()};
    const QString entered[] = {"192.0.2.20", "7", "/tmp/b.prn"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lists[i]->count(), 0) << i;
        // An entry of this run, as Print adds it.
        lists[i]->insertItem(0, entered[i]);
    }
    FWindow.reset();
    EXPECT_EQ(FStore.Stored(PortListKey, "0"), std::string("192.0.2.10\0", 11));
    EXPECT_EQ(FStore.Stored(PortListKey, "1"), std::string("192.0.2.11\0", 11));
    EXPECT_EQ(FStore.Stored(MacroListKey, "0"), std::string("5\0", 2));
    EXPECT_EQ(FStore.Stored(FileListKey, "0"), std::string("/tmp/a.prn\0", 11));
    EXPECT_TRUE(FBoxes.Shown.empty());
}

TEST_F(MainWindowTest, ExitClosesAndCancelOnlySetsTheRequest) {
    TScriptedSpooler spooler;
    TForm1& w = NewWindow();
    ShowAndSettle();
    // The handler is called directly because the button is disabled outside a run, and click() on
    // a disabled button does nothing.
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
    // Shortcuts work only in the active window. Without this wait the first check could pass
    // merely because the key never arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.FCancelRequested);
    w.CancelBtn->setEnabled(true); // as during a run
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.FCancelRequested);
}

TEST_F(MainWindowTest, ErrorBoxAddsAFullStopOnlyAfterLaterCharacters) {
    // What counts is how the last character sorts against '.' (46): "r" (114) gets a full stop,
    // while ")" (41) and "." itself do not. Empty text has no last character and stays empty.
    EXPECT_EQ(ErrorBoxText("Canceled by user"), "Canceled by user.");
    EXPECT_EQ(ErrorBoxText("Error Open 5 192.0.2.10. Connection refused (10061)"),
              "Error Open 5 192.0.2.10. Connection refused (10061)");
    EXPECT_EQ(ErrorBoxText("done."), "done.");
    EXPECT_EQ(ErrorBoxText("File not found"), "File not found.");
    EXPECT_EQ(ErrorBoxText(""), "");
}

} // namespace

namespace {

// Every label on every page fits its text by the time the page shows it, whichever page was
// shown first.
TEST_F(MainWindowTest, LabelsFitTheirTextOnEveryPage) {
    TScriptedSpooler spooler;
    TForm1& w = NewWindow();
    ShowAndSettle();
    int labels = 0;
    // The elements of a braced list in a range-for must share one type, hence the cast of the
    // TPageControl pointer to its base class.
    for (QTabWidget* pages :
         {w.JobSelectPageControl, static_cast<QTabWidget*>(w.PrinterSelectPageControl)}) {
        for (int i = 0; i < pages->count(); ++i) {
            // Labels on a hidden page never become visible and would fail the assertion below.
            if (!pages->isTabVisible(i))
                continue;
            pages->setCurrentIndex(i);
            for (const QLabel* label : pages->widget(i)->findChildren<QLabel*>()) {
                ASSERT_TRUE(label->isVisible()) << label->objectName().toStdString();
                EXPECT_EQ(label->size(), label->sizeHint()) << label->objectName().toStdString();
                ++labels;
            }
        }
    }
    // Keeps the loops from passing without having found anything. Adding or removing a label on a
    // shown page means changing this number.
    EXPECT_EQ(labels, 5);
}

TEST_F(MainWindowTest, HiddenPrinterPageCanNeverBecomeActive) {
    TScriptedSpooler spooler;
    TForm1& w = NewWindow();
    ShowAndSettle();
    TPageControl& pages = *w.PrinterSelectPageControl;
    const int hidden = pages.indexOf(w.MultiPrinter);
    ASSERT_FALSE(pages.isTabVisible(hidden));
    const struct {
        const char* How;
        std::function<void()> Try;
        QWidget* Stays;
    } cases[] = {
        {"setCurrentIndex", [&] { pages.setCurrentIndex(hidden); }, w.IpPrinter},
        {"setCurrentWidget", [&] { pages.setCurrentWidget(w.MultiPrinter); }, w.IpPrinter},
        {"Ctrl+Tab", [&] { QTest::keyClick(&pages, Qt::Key_Tab, Qt::ControlModifier); },
         w.WindowsPrinter}, // from the last shown page on to the first
        {"Ctrl+Shift+Tab",
         [&] { QTest::keyClick(&pages, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); },
         w.IpPrinter},
    };
    // The cases share one window and depend on their order: Ctrl+Tab leaves WindowsPrinter
    // current, and Ctrl+Shift+Tab starts there and wraps back to IpPrinter.
    for (const auto& c : cases) {
        c.Try();
        EXPECT_EQ(pages.currentWidget(), c.Stays) << c.How;
        EXPECT_NE(w.ActivePrinterPage(), TPrinterPage::MultiPrinter) << c.How;
    }
}

TEST(MessageBoxes, TextIsShownLiterallyUnderTheExactCaption) {
    // No test seam here: the real box, closed by the test as soon as it is up.
    struct TSeen {
        QString Title, Text;
        // Starts as a value other than the expected PlainText, so the format check cannot pass on
        // a default.
        Qt::TextFormat Format = Qt::AutoText;
        bool Found = false;
    } seen;
    QTimer closer;
    int ticks = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            // At 10 ms a tick, a box that does not become visible is passed over for about five
            // seconds and then closed anyway, so that ShowException returns.
            if (!box || (!box->isVisible() && ticks < 500)) // a bound: never waits for long
                continue;
            // This is the object name Qt gives the text label of a message box. If it is not
            // found, empty text is recorded and the checks below fail without a null pointer being
            // used.
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            seen = {box->windowTitle(), label ? label->text() : QString(),
                    label ? label->textFormat() : Qt::AutoText, true};
            box->done(QMessageBox::Ok);
        }
    });
    // Must run before ShowException, which blocks until the box is closed; the timer fires from
    // the box's own event loop.
    closer.start(10);
    ShowException(EPortError("Error Open 5 <h1>192.0.2.10</h1>. Connection refused (10061)"));
    closer.stop();
    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(seen.Title, "Kestrolyn");
    EXPECT_EQ(seen.Text, "Error Open 5 <h1>192.0.2.10</h1>. Connection refused (10061)");
    // The text check alone is not enough: text() returns the tags unchanged even when the label
    // renders them. Only PlainText shows that <h1> appears as typed.
    EXPECT_EQ(seen.Format, Qt::PlainText);
}

// The window manager draws the title over the box's width, beside its icon and its buttons: a
// box as wide as its text alone cuts its title off.
TEST(MessageBoxes, BoxIsWideEnoughForItsTitle) {
    const struct {
        QString Text, Caption;
    } cases[] = {
        {"Printing Done", "Information"},
        {"Done", "Kestrolyn"},
        {"OK", "A caption that is far longer than the text of its box"},
    };
    for (const auto& shown : cases) {
        int width = 0;
        int needed = 0;
        QTimer closer;
        int ticks = 0;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            ++ticks;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (!box || (!box->isVisible() && ticks < 500)) // a bound: never waits for long
                    continue;
                width = box->width();
                needed = QFontMetrics(box->font()).horizontalAdvance(shown.Caption) +
                         3 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight);
                box->done(QMessageBox::Ok);
            }
        });
        closer.start(10);
        ShowMessageBox(shown.Text, shown.Caption, TMsgButtons::Ok, TMsgIcon::None);
        closer.stop();
        EXPECT_GE(width, needed) << shown.Caption.toStdString();
    }
}

// The session ends while a box is up: the box is dismissed, since nobody is left to answer it,
// and the window closes as with Exit.
TEST(MessageBoxes, EndOfTheSessionDismissesTheBoxAndClosesTheWindow) {
    const TTempRegistry store;
    const TScriptedSpooler spooler;
    SetCommandLine({"kestrolyn"});
    TForm1 w;
    w.show();
    QApplication::processEvents();
    w.IpPortName->setEditText(QString()); // a run that sends nothing, then "Printing Done"
    bool ended = false;
    QTimer ender;
    int ticks = 0;
    QObject::connect(&ender, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (ended || !box || (!box->isVisible() && ticks < 500)) // a bound: never long
                continue;
            ended = true;
            w.EndSession();
        }
        if (ticks > 1000) // never left up for a person
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top))
                    box->done(QMessageBox::Ok);
    });
    ender.start(10);
    w.PrintBtn->click();
    ender.stop();
    EXPECT_TRUE(ended);
    EXPECT_LT(ticks, 1000);
    EXPECT_FALSE(w.isVisible());
}

} // namespace
