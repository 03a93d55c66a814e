#include "controls/FileNameEdit.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

// Resource registration functions live in the global namespace.
static void DropPictureResource() {
    Q_CLEANUP_RESOURCE(controls_resources);
}
static void RestorePictureResource() {
    Q_INIT_RESOURCE(controls_resources);
}

namespace {

// Records the senders of the control's changes from both ends a host can use: the assigned
// OnChange handler and the changed signal. The two must always agree.
class TChangeSpy {
public:
    explicit TChangeSpy(TCustomEditGlyph& control) : FSignal(&control, &TCustomEditGlyph::changed) {
        control.SetOnChange([this](QObject* sender) { FHandled.push_back(sender); });
    }

    // The senders the handler saw; the test fails where the signal saw others.
    std::vector<QObject*> Senders() const {
        std::vector<QObject*> signalled;
        for (const QList<QVariant>& arguments : FSignal)
            signalled.push_back(arguments.at(0).value<QObject*>());
        EXPECT_EQ(signalled, FHandled) << "the changed signal and OnChange disagree";
        return FHandled;
    }

private:
    std::vector<QObject*> FHandled;
    QSignalSpy FSignal;
};

// Delivers the resize events a shown control would get.
void Settle(QWidget& widget) {
    widget.show();
    QApplication::processEvents();
}

TEST(FileNameEdit, NewControlIsLaidOutAt185By25) {
    TFileNameEdit edit;
    EXPECT_EQ(edit.size(), QSize(185, 25));
    EXPECT_EQ(edit.Button()->geometry(), QRect(162, 0, 23, 22));
    EXPECT_EQ(edit.ComboBox()->width(), 162);
    EXPECT_EQ(edit.ComboBox()->pos(), QPoint(0, 0));
    EXPECT_EQ(edit.Button()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(edit.ComboBox()->maxVisibleItems(), 11);
    EXPECT_TRUE(edit.ComboBox()->isEditable());
    EXPECT_TRUE(edit.Options().Empty());
}

TEST(FileNameEdit, ResizingKeepsHeight25AndTheButtonAtTheRightEdge) {
    TFileNameEdit edit;
    Settle(edit);
    edit.resize(377, 41);
    QApplication::processEvents();
    EXPECT_EQ(edit.size(), QSize(377, 25));
    EXPECT_EQ(edit.Button()->geometry(), QRect(354, 0, 23, 22));
    EXPECT_EQ(edit.ComboBox()->width(), 354);
}

TEST(FileNameEdit, LoadingLaysOutForTheStoredSize) {
    QWidget host;
    TFileNameEdit edit(&host);
    edit.setGeometry(152, 16, 377, 41); // as a window description stores it
    edit.Loaded();
    EXPECT_EQ(edit.geometry(), QRect(152, 16, 377, 25));
    EXPECT_EQ(edit.Button()->x(), 354);
}

TEST(FileNameEdit, AssigningOnResizeReplacesTheLayout) {
    TFileNameEdit edit;
    ASSERT_TRUE(static_cast<bool>(edit.OnResize())); // the layout handler sits in the slot
    Settle(edit);
    int calls = 0;
    edit.SetOnResize([&](QObject*) { ++calls; });
    edit.resize(300, 41);
    QApplication::processEvents();
    EXPECT_GE(calls, 1);
    EXPECT_EQ(edit.height(), 41);
    EXPECT_EQ(edit.Button()->x(), 162);
}

TEST(FileNameEdit, UserChangesReachOnChangeAndTheSignalWithTheComboBoxAsSender) {
    TFileNameEdit edit;
    TChangeSpy spy(edit);
    Settle(edit);
    edit.ComboBox()->addItems({"a.prn", "b.prn"});
    QTest::keyClicks(edit.ComboBox()->lineEdit(), "x");
    EXPECT_EQ(spy.Senders(), std::vector<QObject*>{edit.ComboBox()});
    emit edit.ComboBox()->activated(1); // what picking an item from the list sends
    EXPECT_EQ(spy.Senders(), (std::vector<QObject*>{edit.ComboBox(), edit.ComboBox()}));
    edit.SetFileName("set by the host");
    EXPECT_EQ(spy.Senders().size(), 2u);
    EXPECT_EQ(edit.FileName(), "set by the host");
    EXPECT_EQ(edit.ComboBox()->count(), 2);
}

TEST(FileNameEdit, TheSignalNeedsNoOnChangeHandler) {
    TFileNameEdit edit;
    QSignalSpy changed(&edit, &TCustomEditGlyph::changed);
    ASSERT_FALSE(static_cast<bool>(edit.OnChange()));
    Settle(edit);
    QTest::keyClicks(edit.ComboBox()->lineEdit(), "ab");
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).value<QObject*>(), edit.ComboBox());
}

TEST(FileNameEdit, ConfirmedBrowseSetsTheNameAndRaisesOneChange) {
    TFileNameEdit edit;
    TChangeSpy spy(edit);
    edit.SetTitle("Pick");
    edit.SetFilter("Print files|*.prn;*.pcl");
    edit.SetDefaultExt("prnx");
    EXPECT_EQ(edit.DefaultExt(), "prn");
    edit.SetFileName("old.prn");
    bool asked = false;
    TOpenDialog::SetNextAnswer([&](TOpenDialog& dialog) {
        asked = true;
        EXPECT_EQ(dialog.Owner(), &edit);
        EXPECT_TRUE(dialog.Options.Empty()); // not the dialog's own defaults
        EXPECT_EQ(dialog.FileName, "old.prn");
        EXPECT_EQ(dialog.Title, "Pick");
        EXPECT_EQ(dialog.DefaultExt, "prn");
        EXPECT_EQ(dialog.Filter, "Print files|*.prn;*.pcl");
        dialog.FileName = "old.prn"; // the same name still counts as a change
        return true;
    });
    edit.Button()->click();
    ASSERT_TRUE(asked);
    EXPECT_EQ(spy.Senders(), std::vector<QObject*>{&edit});
    EXPECT_EQ(edit.FileName(), "old.prn");
}

TEST(FileNameEdit, CancelledBrowseChangesNothing) {
    TFileNameEdit edit;
    TChangeSpy spy(edit);
    TOpenDialog::SetNextAnswer([](TOpenDialog& dialog) {
        EXPECT_EQ(dialog.FileName, ""); // an empty text opens with an empty name
        dialog.FileName = "ignored.prn";
        return false;
    });
    edit.ButtonClick();
    EXPECT_TRUE(spy.Senders().empty());
    EXPECT_EQ(edit.FileName(), "");
}

// The window hands over a byte that is not UTF-8 as a lone low surrogate (U+DC80..U+DCFF); the
// control and its dialog must pass such names on unchanged.
TEST(FileNameEdit, NamesThatAreNotUtf8PassTheDialogWithTheirBytes) {
    const QString oldName = QStringView(u"/tmp/old \xDCE9.prn").toString();
    const QString newName = QStringView(u"/tmp/caf\xDCE9 \xDCFF.prn").toString();
    TFileNameEdit edit;
    edit.SetFileName(oldName);
    QString offered;
    TOpenDialog::SetNextAnswer([&](TOpenDialog& dialog) {
        offered = dialog.FileName;
        dialog.FileName = newName;
        return true;
    });
    edit.Button()->click();
    EXPECT_EQ(offered, oldName);
    EXPECT_EQ(edit.FileName(), newName);
}

TEST(FileNameEdit, DialogFailureLeavesTheTextAndRaisesNoChange) {
    TFileNameEdit edit;
    TChangeSpy spy(edit);
    edit.SetFileName("kept.prn");
    TOpenDialog::SetNextAnswer([](TOpenDialog&) -> bool { throw std::runtime_error("boom"); });
    EXPECT_THROW(edit.ButtonClick(), std::runtime_error);
    EXPECT_TRUE(spy.Senders().empty());
    EXPECT_EQ(edit.FileName(), "kept.prn");
}

TEST(FileNameEdit, FolderPictureIsA4BitBitmapWithTwoImages) {
    QFile file(":/FLDROPEN.bmp");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bmp = file.readAll();
    auto u16 = [&](int at) { return quint8(bmp[at]) | quint8(bmp[at + 1]) << 8; };
    auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(bmp.left(2), "BM");
    EXPECT_EQ(u32(18), 32); // width
    EXPECT_EQ(u32(22), 16); // height: two 16 x 16 images
    EXPECT_EQ(u16(28), 4);  // bits a pixel
    EXPECT_EQ(u32(46), 16); // palette entries
    const int pixels = u32(10);
    const int bottomLeft = quint8(bmp[pixels]) >> 4; // rows run bottom-up
    const int entry = 54 + bottomLeft * 4;           // blue, green, red
    EXPECT_EQ(quint8(bmp[entry + 2]), 128);
    EXPECT_EQ(quint8(bmp[entry + 1]), 0);
    EXPECT_EQ(quint8(bmp[entry]), 128);

    TFileNameEdit edit;
    const QIcon icon = edit.Button()->icon();
    ASSERT_FALSE(icon.isNull());
    const QImage enabled = icon.pixmap(16, 16, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage();
    EXPECT_EQ(enabled.pixelColor(0, 15).alpha(), 0);        // the background is transparent
    EXPECT_EQ(enabled.pixelColor(2, 2), QColor(Qt::black)); // the folder's outline
    EXPECT_NE(disabled.pixelColor(2, 2), QColor(Qt::black));
}

TEST(FileNameEdit, WithoutThePictureTheButtonStillBrowses) {
    DropPictureResource();
    TFileNameEdit edit;
    RestorePictureResource();
    EXPECT_TRUE(edit.Button()->icon().isNull());
    bool asked = false;
    TOpenDialog::SetNextAnswer([&](TOpenDialog&) { return asked = true; });
    edit.Button()->click();
    EXPECT_TRUE(asked);
}

TEST(OpenDialog, FilterTurnsIntoQtNameFilters) {
    EXPECT_EQ(QtNameFilters("Print files|*.prn;*.pcl|All|*.*"),
              "Print files (*.prn *.pcl);;All (*.*)");
    EXPECT_EQ(QtNameFilters(""), "");
}

} // namespace
