// The window's keyboard: Enter presses the focused push button, and the focus is back where it
// was after a run, the box that tells its outcome, and any message box.
#include "CapturePrinter.h"
#include "support/ScriptedSpooler.h"
#include "support/TempDir.h"
#include "support/TempRegistry.h"
#include "ui/WindowFixture.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

namespace {

class KeyboardTest : public WindowFixture {
protected:
    TForm1& ActiveWindow() {
        TForm1& w = NewWindow();
        w.SetMessageLoopClock(EveryRoundDue()); // the user moves the focus at the first round
        ShowAndSettle();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    TScriptedSpooler FSpooler; // the printer list never asks the machine's scheduler
};

TEST_F(KeyboardTest, EnterPressesTheFocusedPushButton) {
    const struct {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& key : keys) {
        for (const char* name : {"PrintBtn", "ExitBtn", "CancelBtn"}) {
            TForm1& w = ActiveWindow();
            auto* button = w.findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr) << name;
            button->setEnabled(true); // Cancel, as during a run
            button->setFocus();
            ASSERT_TRUE(button->hasFocus()) << name;
            const QSignalSpy clicks(button, &QAbstractButton::clicked);
            // Print runs a job that fails at once (no file), Exit closes the window.
            QTest::keyClick(button, key.Key, key.Modifiers);
            EXPECT_EQ(clicks.count(), 1) << name << ", " << key.Name;
        }
    }
}

TEST_F(KeyboardTest, FocusIsBackWhereItWasAfterARunAndItsBox) {
    TTempDir dir;
    TCapturePrinter printer;
    const QString file = QString::fromStdString(dir.Write("a.prn", PatternBytes(5000)));
    const QString missing = QString::fromStdString(dir.Path("missing.prn"));
    const struct {
        const char* Name;
        const QString& File;
        bool MovedDuringRun;
    } cases[] = {{"Printing Done", file, false},
                 {"an error", missing, false},
                 {"focus moved by the user during the run", file, true}};
    for (const auto& c : cases) {
        TForm1& w = ActiveWindow();
        w.IpPortName->setEditText(QString::fromStdString(printer.Address()));
        w.FileToPrint->SetFileName(c.File);
        w.PrintBtn->setFocus();
        if (c.MovedDuringRun) // at the run's first message round
            QTimer::singleShot(0, &w, [&] { w.IpPortName->setFocus(); });
        FBoxes.Shown.clear();
        bool focusBackAtTheBox = false;
        QWidget* const expected =
            c.MovedDuringRun ? static_cast<QWidget*>(w.IpPortName) : w.PrintBtn;
        FBoxes.OnShow = [&](const TShownMessage&) { focusBackAtTheBox = expected->hasFocus(); };
        w.PrintBtn->click();
        ASSERT_EQ(FBoxes.Shown.size(), 1u) << c.Name;
        EXPECT_TRUE(focusBackAtTheBox) << c.Name;
        EXPECT_TRUE(expected->hasFocus()) << c.Name;
        FBoxes.OnShow = nullptr;
    }
}

// No test seam here: the real box, closed by the test as soon as it is up. Offscreen, as under
// some window managers, nothing gives the window and its control the focus back by itself.
TEST(KeyboardRealBox, FocusGoesBackToTheControlThatHadIt) {
    const TTempRegistry store;
    const TScriptedSpooler spooler;
    SetCommandLine({"kestrolyn"});
    TForm1 w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.IpPortName->setFocus();
    bool boxHadTheFocus = false;
    QTimer closer;
    int ticks = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            // The box is up once it is shown and the control has lost the focus to it; on a busy
            // machine the focus moves a round after the box shows. A bound: never waits for long.
            if (!box || ((!box->isVisible() || w.IpPortName->hasFocus()) && ticks < 500))
                continue;
            boxHadTheFocus = !w.IpPortName->hasFocus();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(10);
    ShowMessageBox(QStringLiteral("Printing Done"), QStringLiteral("Information"), TMsgButtons::Ok,
                   TMsgIcon::None);
    closer.stop();
    EXPECT_TRUE(boxHadTheFocus);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 2000));
    EXPECT_TRUE(w.IpPortName->hasFocus());
}

} // namespace
