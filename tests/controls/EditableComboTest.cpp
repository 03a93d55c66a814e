#include "controls/EditableCombo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

// Two combo boxes side by side with the same items: one made editable by Qt, one by
// MakeEditable. Whatever the user can see or do must be the same in both.
class TComboPair {
public:
    TComboPair() {
        auto* layout = new QHBoxLayout(&FWindow);
        // Takes the focus when the window opens, so that neither combo box has it.
        layout->addWidget(new QPushButton(QStringLiteral("First"), &FWindow));
        Qts = new QComboBox(&FWindow);
        Ours = new QComboBox(&FWindow);
        layout->addWidget(Qts);
        layout->addWidget(Ours);
        Qts->setEditable(true);
        MakeEditable(*Ours);
        for (QComboBox* combo : {Qts, Ours}) {
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItems({"Report.PRN", "report-2.prn", "192.0.2.10", "192.0.2.11"});
            combo->setEditText(QString());
        }
    }

    void Show() {
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    }

    QComboBox* Qts = nullptr;
    QComboBox* Ours = nullptr;

private:
    QWidget FWindow;
};

QImage Picture(QWidget& widget) {
    return widget.grab().toImage();
}

TEST(EditableCombo, LooksAsQtsEditableComboBox) {
    TComboPair pair;
    QComboBox& qts = *pair.Qts;
    QComboBox& ours = *pair.Ours;
    EXPECT_TRUE(ours.isEditable());
    EXPECT_EQ(ours.size(), qts.size());
    EXPECT_EQ(ours.sizeHint(), qts.sizeHint());
    EXPECT_EQ(ours.focusPolicy(), qts.focusPolicy());
    EXPECT_EQ(ours.lineEdit()->palette(), qts.lineEdit()->palette());
    EXPECT_EQ(ours.lineEdit()->focusProxy(), &ours);
    pair.Show();
    EXPECT_EQ(ours.size(), qts.size());
    EXPECT_EQ(ours.lineEdit()->geometry(), qts.lineEdit()->geometry());
    EXPECT_EQ(Picture(ours), Picture(qts));

    // The drop-down list, built on first use for ours.
    EXPECT_STREQ(ours.itemDelegate()->metaObject()->className(),
                 qts.itemDelegate()->metaObject()->className());
    EXPECT_EQ(ours.view()->verticalScrollBarPolicy(), qts.view()->verticalScrollBarPolicy());
    EXPECT_EQ(ours.view()->hasMouseTracking(), qts.view()->hasMouseTracking());
    auto* ourList = qobject_cast<QFrame*>(ours.view()->parentWidget());
    auto* qtsList = qobject_cast<QFrame*>(qts.view()->parentWidget());
    ASSERT_TRUE(ourList != nullptr && qtsList != nullptr);
    EXPECT_EQ(ourList->frameStyle(), qtsList->frameStyle());
    EXPECT_EQ(ourList->lineWidth(), qtsList->lineWidth());
    // Shown one at a time: a popup closes when another opens.
    std::vector<QImage> lists;
    for (QComboBox* combo : {&qts, &ours}) {
        combo->showPopup();
        QWidget& list = *combo->view()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        lists.push_back(Picture(list));
        combo->hidePopup();
    }
    EXPECT_EQ(lists[1], lists[0]);
}

// The first keys typed into a fresh combo box complete as Qt's own completer does: inline,
// whatever the case, the rest of the item selected so that the next key replaces it; keys sent
// to a combo box without the focus complete nothing, as with Qt's.
TEST(EditableCombo, CompletesFromTheFirstKey) {
    struct TCase {
        const char* Name;
        bool Focused;    // the combo box has the focus, as when the user clicks or tabs to it
        bool ToLineEdit; // the keys go to the line edit itself rather than the combo box
        const char* Typed;
    };
    const TCase cases[] = {
        {"focused", true, false, "rep"},
        {"focused, digits", true, false, "192.0.2.1"},
        {"keys to the line edit", false, true, "REPORT-"},
        {"keys to the combo box", false, false, "19"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TComboPair pair;
        pair.Show();
        // What the line edit shows after the keys, and after one more Backspace: taken for one
        // combo box before the other gets the focus, as leaving one settles its text.
        std::vector<std::tuple<QString, QString, int, QString, qsizetype, qsizetype>> seen;
        for (QComboBox* combo : {pair.Qts, pair.Ours}) {
            if (c.Focused) {
                combo->setFocus();
                ASSERT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }, 2000));
            }
            QWidget* target = c.ToLineEdit ? static_cast<QWidget*>(combo->lineEdit()) : combo;
            const QLineEdit& edit = *combo->lineEdit();
            // How often the text and the cursor moved on the way, not only where they ended.
            QSignalSpy texts(&edit, &QLineEdit::textChanged);
            QSignalSpy cursors(&edit, &QLineEdit::cursorPositionChanged);
            QTest::keyClicks(target, QString::fromLatin1(c.Typed));
            const QString completed = edit.text();
            const QString selected = edit.selectedText();
            const int cursor = edit.cursorPosition();
            QTest::keyClick(target, Qt::Key_Backspace);
            seen.emplace_back(completed, selected, cursor, edit.text(), texts.count(),
                              cursors.count());
        }
        // Qt completes only in a focused line edit.
        if (c.Focused) {
            EXPECT_NE(std::get<0>(seen[0]), QString::fromLatin1(c.Typed)) << "nothing completed";
        }
        EXPECT_EQ(seen[1], seen[0]);

        const QCompleter& completer = *pair.Ours->completer();
        EXPECT_EQ(completer.model(), pair.Ours->model());
        EXPECT_EQ(completer.completionMode(), QCompleter::InlineCompletion);
        EXPECT_EQ(completer.caseSensitivity(), Qt::CaseInsensitive);
        EXPECT_EQ(completer.widget(), pair.Qts->completer()->widget() == pair.Qts
                                          ? static_cast<QWidget*>(pair.Ours)
                                          : pair.Ours->lineEdit());
    }
}

} // namespace
