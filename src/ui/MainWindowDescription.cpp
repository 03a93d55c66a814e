// The window as its description gives it: every control with its parent, place and size (in
// pixels at 120 pixels per inch, scaled to the screen), caption, items and settings.
#include "MainWindow.h"

#include "Version.h"
#include "controls/EditableCombo.h"

#include <QIcon>
#include <QImageReader>
#include <QKeySequence>
#include <QPixmap>
#include <QShortcut>

namespace {

constexpr int DesignDpi = 120;
constexpr QSize ClientSize(679, 256);
constexpr int PlainComboDropDownCount = 8;

// A label caption with its accelerator letter underlined; the labels are linked to no control,
// so the letter is only shown, never bound.
QString LabelCaption(const QString& caption) {
    QString html;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
            if (caption[i] == QLatin1Char('&'))
                html += QStringLiteral("&amp;");
            else
                html += QStringLiteral("<u>") + QString(caption[i]).toHtmlEscaped() +
                        QStringLiteral("</u>");
            continue;
        }
        html += QString(caption[i]).toHtmlEscaped();
    }
    return html;
}

// A caption as words: without the ampersand that marks its accelerator.
QString PlainCaption(const QString& caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

QWidget* NewPage(QTabWidget* control, const char* name, const char* caption) {
    auto* page = new QWidget(control);
    page->setObjectName(QLatin1String(name));
    control->addTab(page, QString::fromLatin1(caption));
    return page;
}

QComboBox* NewCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    MakeEditable(*combo);
    // Only the recent-list operations change the items, never the Enter key.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(PlainComboDropDownCount);
    return combo;
}

} // namespace

int TForm1::Scaled(int pixels) const {
    return qRound(pixels * logicalDpiX() / double(DesignDpi));
}

void TForm1::BuildFromDescription() {
    setObjectName(QStringLiteral("Form1"));
    // "Kestrolyn Version 0.4": major and minor of the project's version (a test pins the text).
    setWindowTitle(QStringLiteral("Kestrolyn Version ") +
                   QLatin1String(KestrolynVersionMajorMinor));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // 8 points is 13 pixels at 120 pixels per inch, and scales with the screen. The family is
    // the desktop's own: a search for a family the machine lacks costs start-up time.
    QFont windowFont = font();
    windowFont.setPointSize(8);
    setFont(windowFont);
    setFixedSize(Scaled(ClientSize.width()), Scaled(ClientSize.height()));

    const auto place = [this](QWidget* widget, int left, int top, int width, int height) {
        widget->setGeometry(Scaled(left), Scaled(top), Scaled(width), Scaled(height));
    };
    const auto label = [&](QWidget* parent, const char* name, const char* caption, int left,
                           int top) {
        auto* text = new QLabel(LabelCaption(QString::fromLatin1(caption)), parent);
        text->setObjectName(QLatin1String(name));
        text->setTextFormat(Qt::RichText);
        text->setAccessibleName(PlainCaption(QString::fromLatin1(caption)));
        text->move(Scaled(left), Scaled(top));
        // Auto-sized, never clipped whatever the font: Qt sizes a widget that nobody resized to
        // its size hint when it first shows it. Measured here, the labels of the pages not shown
        // at start would lay their rich text out before the first frame for nothing.
        return text;
    };

    // Created in tab order: Qt's default focus chain is the order of creation.
    PrintBtn = new QPushButton(QStringLiteral("&Print"), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    place(PrintBtn, 584, 32, 75, 25);
    ExitBtn = new QPushButton(QStringLiteral("&Exit"), this);
    ExitBtn->setObjectName(QStringLiteral("ExitBtn"));
    place(ExitBtn, 584, 72, 75, 25);

    JobSelectPageControl = new QTabWidget(this);
    JobSelectPageControl->setObjectName(QStringLiteral("JobSelectPageControl"));
    place(JobSelectPageControl, 16, 16, 553, 113);
    PrintFile = NewPage(JobSelectPageControl, "PrintFile", "Print a File");
    Label1 = label(PrintFile, "Label1", "Select &File to print", 8, 20);
    Label5 = label(PrintFile, "Label5", "Progress", 8, 50);
    FileToPrint = new TFileNameEdit(PrintFile);
    FileToPrint->setObjectName(QStringLiteral("FileToPrint"));
    // The control keeps its own pixel layout: 25 high, its button 23 wide.
    FileToPrint->setGeometry(Scaled(152), Scaled(16), Scaled(377), Scaled(25));
    FileToPrint->Loaded();
    FileToPrint->Button()->setAccessibleName(QStringLiteral("Browse"));
    ProgressBar1 = new QProgressBar(PrintFile);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    place(ProgressBar1, 152, 48, 353, 20);
    InvokeMacro = NewPage(JobSelectPageControl, "InvokeMacro", "Invoke a Macro");
    Label3 = label(InvokeMacro, "Label3", "&Macro to print", 8, 44);
    MacroToInvoke = NewCombo(InvokeMacro, "MacroToInvoke");
    place(MacroToInvoke, 152, 40, 97, 24);

    PrinterSelectPageControl = new TPageControl(this);
    PrinterSelectPageControl->setObjectName(QStringLiteral("PrinterSelectPageControl"));
    place(PrinterSelectPageControl, 16, 152, 553, 81);
    WindowsPrinter = NewPage(PrinterSelectPageControl, "WindowsPrinter", "Windows Printer");
    Label2 = label(WindowsPrinter, "Label2", "Select &Printer", 8, 20);
    WindowsPrinterComboBox = NewCombo(WindowsPrinter, "WindowsPrinterComboBox");
    place(WindowsPrinterComboBox, 152, 16, 377, 24);
    LptPrinter = NewPage(PrinterSelectPageControl, "LptPrinter", "LPT Printer");
    LptSelect = new TRadioGroup({QStringLiteral("LPT&1"), QStringLiteral("LPT&2")}, 2, LptPrinter);
    LptSelect->setObjectName(QStringLiteral("LptSelect"));
    LptSelect->SetItemIndex(0);
    place(LptSelect, 8, 0, 193, 49);
    IpPrinter = NewPage(PrinterSelectPageControl, "IpPrinter", "IP Printer");
    Label4 = label(IpPrinter, "Label4", "Select &IP to print to", 8, 20);
    IpPortName = NewCombo(IpPrinter, "IpPortName");
    place(IpPortName, 152, 16, 145, 24);
    MultiPrinter = NewPage(PrinterSelectPageControl, "MultiPrinter", "Many Printers");
    PrinterSelectPageControl->HidePage(MultiPrinter);

    // A screen reader names each control by the label beside it: the labels are linked to no
    // control, and a combo box would otherwise be known only by the text it holds.
    const std::pair<QWidget*, QLabel*> labelled[] = {
        {FileToPrint->ComboBox(), Label1}, {ProgressBar1, Label5}, {MacroToInvoke, Label3},
        {WindowsPrinterComboBox, Label2},  {IpPortName, Label4},
    };
    for (const auto& [control, text] : labelled)
        control->setAccessibleName(text->accessibleName());

    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    place(CancelBtn, 584, 112, 75, 25);
    CancelBtn->setEnabled(false);
    // The window's cancel button: Escape presses it while it is enabled.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, CancelBtn, &QPushButton::click);
    // Enter (Return or the keypad's) presses the push button that has the focus, as Space does;
    // a QPushButton does that only when it is an auto-default button.
    for (QPushButton* button : {PrintBtn, ExitBtn, CancelBtn})
        button->setAutoDefault(true);

    // Read as the PNG it is, by Qt's own reader: a reader left to guess the format (as QIcon's
    // file name does) loads every image plugin to ask it first.
    QImageReader icon(QStringLiteral(":/kestrolyn.png"), "png");
    icon.setAutoDetectImageFormat(false);
    setWindowIcon(QIcon(QPixmap::fromImage(icon.read())));
}
