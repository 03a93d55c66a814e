// The window's keyboard: Enter presses the focused push button, the focus is back where it was
// after a run and the box that tells its outcome, and the underlined letters do what they show.
#include "CapturePrinter.h"
#include "support/ScriptedSpooler.h"
#include "support/TempDir.h"
#include "ui/WindowFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class KeyboardTest : public WindowFixture {
protected:
    TForm1& ActiveWindow() {
        TForm1& w = NewWindow();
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

} // namespace
