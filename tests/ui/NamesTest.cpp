// Names keep their bytes: from the command line, a drop and the store to the file that is
// sent, and back into the store, also where they are not UTF-8.
#include "CapturePrinter.h"
#include "app/RecentLists.h"
#include "support/TempDir.h"
#include "ui/WindowFixture.h"

#include <QAccessible>
#include <QDropEvent>
#include <QMimeData>
#include <cctype>

namespace {

const std::string Latin1Name = "caf\xe9 \xff.prn"; // not UTF-8

// A file URL as a file manager writes it into the dropped URI list.
std::string FileUrl(const std::string& path) {
    static const char* const hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '.' || c == '-' || c == '_') {
            url += c;
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 15];
        }
    }
    return url;
}

class NamesTest : public WindowFixture {
protected:
    std::string Address() const { return "127.0.0.1:" + std::to_string(FPrinter.Port()); }
    // Drops a URI list on the window the way the desktop does: the drag enters, then drops.
    // Returns whether the drop was accepted when the drop event returned; the drop's work is
    // left waiting in the message loop.
    static bool DropOnly(TForm1& w, const std::string& uriList) {
        QMimeData data;
        data.setData("text/uri-list", QByteArray::fromStdString(uriList));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
        return drop.isAccepted();
    }
    // A drop and its work.
    static void Drop(TForm1& w, const std::string& uriList) {
        DropOnly(w, uriList);
        Settle();
    }

    TTempDir FDir;
    TCapturePrinter FPrinter;
};

TEST_F(NamesTest, NonUtf8NameFromTheCommandLineIsSent) {
    const std::string name = FDir.Write(Latin1Name, "latin-1 named");
    TForm1& w = NewWindow({"-IP", Address(), name});
    ShowAndSettle();
    EXPECT_TRUE(ErrorBoxes().empty());
    ASSERT_TRUE(FPrinter.WaitForJobs(1));
    EXPECT_EQ(FPrinter.Jobs().at(0), "latin-1 named");
    EXPECT_EQ(w.Text(TTextField::FileName), name);
}

TEST_F(NamesTest, DroppedNamesArePercentDecodedToTheirBytes) {
    const std::string latin = FDir.Write(Latin1Name, "one");
    // Its last character is escaped in the URL.
    const std::string spaced = FDir.Write("two words #2 \xe9", "two");
    TForm1& w = NewWindow({"-IP", Address()});
    ShowAndSettle();
    ASSERT_TRUE(w.acceptDrops());
    // A comment line, a web address and a URL of another machine are no local files.
    Drop(w, "# dropped\r\n" + FileUrl(latin) + "\r\nhttps://example.invalid/x.prn\r\n" +
                "file://elsewhere.invalid/tmp/x.prn\r\n" + FileUrl(spaced) + "\r\n");
    EXPECT_TRUE(ErrorBoxes().empty());
    ASSERT_TRUE(FPrinter.WaitForJobs(2));
    EXPECT_EQ(FPrinter.Jobs(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(w.Text(TTextField::FileName), spaced);
    // "localhost" names this machine; a list ended like a C string still counts.
    Drop(w, "file://localhost" + FileUrl(latin).substr(7) + std::string(1, '\0'));
    ASSERT_TRUE(FPrinter.WaitForJobs(3));
    EXPECT_EQ(FPrinter.Jobs().at(2), "one");
}

TEST_F(NamesTest, DroppedNameHoldingAZeroByteIsRefused) {
    const std::string a = FDir.Write("a", "the wrong file");
    const std::string fine = FDir.Write("fine.prn", "fine");
    TForm1& w = NewWindow({"-IP", Address()});
    ShowAndSettle();
    // Cut at the zero byte, the name would be that of another file.
    const std::string nul = FileUrl(a) + "%00.prn";
    Drop(w, FileUrl(fine) + "\r\n" + nul + "\r\n");
    EXPECT_EQ(ErrorBoxes(), std::vector<std::string>{"Invalid filename '" + nul + "'"});
    EXPECT_EQ(FPrinter.ConnectionCount(), 0u); // nothing of the drop was sent
    EXPECT_EQ(w.FileToPrint->FileName(), "");
    EXPECT_TRUE(w.acceptDrops());
}

// The program the files came from waits for the drop's answer: it comes before the run starts,
// and before the box that tells a run's error.
TEST_F(NamesTest, ADropIsAnsweredBeforeItsWorkRuns) {
    const std::string file = FDir.Write("dropped.prn", "dropped");
    TForm1& w = NewWindow({"-IP", Address()});
    ShowAndSettle();
    ASSERT_TRUE(DropOnly(w, FileUrl(file) + "\r\n" + FileUrl(FDir.Path()) + "\r\n"));
    EXPECT_EQ(FPrinter.ConnectionCount(), 0u);
    EXPECT_TRUE(FBoxes.Shown.empty());
    EXPECT_FALSE(w.acceptDrops()); // until the drop's work has run
    // The same work as before, in the same order: the file is sent, the folder fails.
    Settle();
    ASSERT_TRUE(FPrinter.WaitForJobs(1));
    EXPECT_EQ(FPrinter.Jobs().at(0), "dropped");
    ASSERT_EQ(ErrorBoxes().size(), 1u);
    EXPECT_EQ(w.Text(TTextField::FileName), FDir.Path());
    EXPECT_TRUE(w.acceptDrops());
    // A drop whose names cannot be read is answered too, its error shown after.
    ASSERT_TRUE(DropOnly(w, FileUrl(file) + "%00.prn\r\n"));
    EXPECT_EQ(ErrorBoxes().size(), 1u);
    Settle();
    EXPECT_EQ(ErrorBoxes().size(), 2u);
    EXPECT_TRUE(w.acceptDrops());
}

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<none>");
}

// Every object a screen reader finds that is not marked invisible, as "name (role)".
void CollectShown(QAccessibleInterface* accessible, QStringList& shown, int depth = 0) {
    if (!accessible || depth > 20 || accessible->state().invisible)
        return;
    shown << accessible->text(QAccessible::Name) + QStringLiteral(" (") +
                 QString::number(accessible->role()) + QStringLiteral(")");
    for (int i = 0; i < accessible->childCount(); ++i)
        CollectShown(accessible->child(i), shown, depth + 1);
}

// A screen reader names each control by the label beside it, whatever it holds.
TEST_F(NamesTest, ControlsAreNamedForScreenReaders) {
    TForm1& w = NewWindow();
    ShowAndSettle();
    const std::vector<std::pair<QWidget*, QString>> named = {
        {w.FileToPrint->ComboBox(), "Select File to print"},
        {w.FileToPrint->Button(), "Browse"},
        {w.ProgressBar1, "Progress"},
        {w.MacroToInvoke, "Macro to print"},
        {w.WindowsPrinterComboBox, "Select Printer"},
        {w.IpPortName, "Select IP to print to"},
    };
    for (const auto& [widget, name] : named)
        EXPECT_EQ(AccessibleName(widget).toStdString(), name.toStdString());
    QStringList shown;
    CollectShown(QAccessible::queryAccessibleInterface(&w), shown);
    for (const QString& entry : shown)
        EXPECT_FALSE(entry.startsWith(QStringLiteral("Many Printers"))) << entry.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("IP Printer (%1)").arg(QAccessible::PageTab)))
        << shown.join(QStringLiteral(", ")).toStdString();
}

TEST_F(NamesTest, StoredNonUtf8EntriesAreSentAndStoredBackWithTheirBytes) {
    const std::string name = FDir.Write(Latin1Name, "stored");
    const std::string address = Address() + "\x80"; // the port text is what it is
    PutList(FileListKey, {name, "/tmp/\xc3\xa9t\xc3\xa9.prn", "/tmp/\xed\xb2\x80.prn"});
    PutList(PortListKey, {Address(), address});
    TForm1& w = NewWindow();
    ShowAndSettle();
    EXPECT_EQ(w.Text(TTextField::FileName), name);
    // Shown with each byte that is not UTF-8 standing for itself.
    EXPECT_TRUE(w.FileToPrint->FileName().endsWith(QStringLiteral("/caf") + QChar(0xDCE9) +
                                                   QStringLiteral(" ") + QChar(0xDCFF) +
                                                   QStringLiteral(".prn")));
    EXPECT_EQ(w.FileToPrint->ComboBox()->itemText(1), QString::fromUtf8("/tmp/été.prn"));
    w.PrintBtn->click();
    ASSERT_TRUE(FPrinter.WaitForJobs(1));
    EXPECT_EQ(FPrinter.Jobs().at(0), "stored");
    EXPECT_EQ(DoneBoxes(), 1);
    FWindow.reset();
    EXPECT_EQ(FStore.Stored(FileListKey, "0"), name + '\0');
    EXPECT_EQ(FStore.Stored(FileListKey, "1"), std::string("/tmp/\xc3\xa9t\xc3\xa9.prn") + '\0');
    EXPECT_EQ(FStore.Stored(FileListKey, "2"), std::string("/tmp/\xed\xb2\x80.prn") + '\0');
    EXPECT_EQ(FStore.Stored(PortListKey, "1"), address + '\0');
}

} // namespace
