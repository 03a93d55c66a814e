#include "MainWindow.h"

#include "MessageBoxes.h"
#include "RecentLists.h"
#include "StartupArguments.h"
#include "controls/Local8Bit.h"
#include "jobs/PrintRun.h"
#include "platform/CommandLine.h"
#include "platform/Spooler.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QTimer>

TForm1* Form1 = nullptr;
bool PrintOnDrop = false;

TForm1::TForm1() {
    BuildFromDescription();
    ConnectHandlers();
    Form1 = this;
    SetMainJobWindow(this);
    // The creation event: a failing step is shown, and the steps after it are skipped.
    RunGuarded([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    RunGuarded([this] { FormDestroy(this); });
    if (MainJobWindow() == this)
        SetMainJobWindow(nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::ConnectHandlers() {
    connect(PrintBtn, &QPushButton::clicked, this,
            [this] { Handle([this] { PrintBtnClick(PrintBtn); }); });
    connect(ExitBtn, &QPushButton::clicked, this,
            [this] { Handle([this] { ExitBtnClick(ExitBtn); }); });
    connect(CancelBtn, &QPushButton::clicked, this,
            [this] { Handle([this] { CancelBtnClick(CancelBtn); }); });
}

void TForm1::FormCreate(QObject*) {
    PrintOnDrop = true;
    const std::vector<std::string> printers = SpoolerApi().Printers();
    WindowsPrinterComboBox->clear();
    for (const std::string& printer : printers)
        WindowsPrinterComboBox->addItem(FromLocal8Bit(printer));
    // The first printer of the list is the preset, not the system's default printer.
    WindowsPrinterComboBox->setEditText(printers.empty() ? QString()
                                                         : FromLocal8Bit(printers.front()));
    JobSelectPageControl->setCurrentWidget(PrintFile);
    LoadRecentList(*IpPortName, PortListKey);
    LoadRecentList(*MacroToInvoke, MacroListKey);
    LoadRecentList(*FileToPrint->ComboBox(), FileListKey);
    FileToPrint->SetFileName(QString());
    IpPortName->setEditText(QString());
    FFirstActivation = true;
    PrinterSelectPageControl->setCurrentWidget(IpPrinter);
}

void TForm1::FormDestroy(QObject*) {
    SaveRecentList(*IpPortName, PortListKey);
    SaveRecentList(*MacroToInvoke, MacroListKey);
    SaveRecentList(*FileToPrint->ComboBox(), FileListKey);
}

void TForm1::FormActivate(QObject*) {
    if (!FFirstActivation)
        return;
    TStartupActions actions;
    actions.SetAddress = [this](const std::string& address) {
        IpPortName->setEditText(FromLocal8Bit(address));
        PrinterSelectPageControl->setCurrentWidget(IpPrinter);
    };
    actions.SetFileName = [this](const std::string& name) {
        FileToPrint->SetFileName(FromLocal8Bit(name));
    };
    actions.AddressEmpty = [this] { return IpPortName->currentText().isEmpty(); };
    actions.Print = [this] { RunPrintJob(); };
    const bool closeRequested = WalkStartupArguments(ParamCount(), ParamStr, actions);
    if (closeRequested)
        close();
    if (FileToPrint->FileName().isEmpty()) {
        QComboBox* files = FileToPrint->ComboBox();
        FileToPrint->SetFileName(files->count() > 0 ? files->itemText(0) : QString());
    }
    if (IpPortName->currentText().isEmpty())
        IpPortName->setEditText(IpPortName->count() > 0 ? IpPortName->itemText(0) : QString());
    DragAcceptFiles(true);
    FFirstActivation = false;
}

void TForm1::PrintBtnClick(QObject*) {
    PromoteRecentEntry(*FileToPrint->ComboBox());
    PromoteRecentEntry(*IpPortName);
    PromoteRecentEntry(*MacroToInvoke);
    RunPrintJob();
    ShowMessageBox(QStringLiteral("Printing Done"), QStringLiteral("Information"), TMsgButtons::Ok,
                   TMsgIcon::None);
}

void TForm1::ExitBtnClick(QObject*) {
    close();
}

void TForm1::CancelBtnClick(QObject*) {
    FCancelRequested = true;
}

void TForm1::WMDropFiles(TDropFiles& drop) {
    try {
        const int count = drop.Count();
        for (int i = 0; i < count; ++i) {
            FileToPrint->SetFileName(FromLocal8Bit(drop.QueryFile(i, DropNameBuffer)));
            if (PrintOnDrop)
                RunPrintJob();
        }
    } catch (...) {
        drop.Release();
        throw;
    }
    drop.Release();
}

void TForm1::RunPrintJob() {
    ::RunPrintJob(*this);
}

TPrinterPage TForm1::ActivePrinterPage() const {
    const QWidget* page = PrinterSelectPageControl->currentWidget();
    if (page == WindowsPrinter)
        return TPrinterPage::WindowsPrinter;
    if (page == IpPrinter)
        return TPrinterPage::IpPrinter;
    if (page == LptPrinter)
        return TPrinterPage::LptPrinter;
    return TPrinterPage::MultiPrinter;
}

TJobPage TForm1::ActiveJobPage() const {
    return JobSelectPageControl->currentWidget() == InvokeMacro ? TJobPage::InvokeMacro
                                                                : TJobPage::PrintFile;
}

std::string TForm1::WindowsPrinterName() const {
    return ToLocal8Bit(WindowsPrinterComboBox->currentText());
}

std::string TForm1::IpAddress() const {
    return ToLocal8Bit(IpPortName->currentText());
}

int TForm1::LptIndex() const {
    return LptSelect->ItemIndex();
}

std::string TForm1::MacroText() const {
    return ToLocal8Bit(MacroToInvoke->currentText());
}

std::string TForm1::FileNameToPrint() const {
    return ToLocal8Bit(FileToPrint->FileName());
}

void TForm1::EnterBusyState() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    DragAcceptFiles(false);
    PrintBtn->setEnabled(false);
    ExitBtn->setEnabled(false);
    CancelBtn->setEnabled(true);
}

void TForm1::LeaveBusyState() noexcept {
    QApplication::restoreOverrideCursor();
    CancelBtn->setEnabled(false);
    PrintBtn->setEnabled(true);
    ExitBtn->setEnabled(true);
    DragAcceptFiles(true);
}

void TForm1::SetProgress(int percent) {
    ProgressBar1->setValue(percent);
}

void TForm1::ProcessMessages() {
    QCoreApplication::processEvents();
}

bool TForm1::ConfirmCancel() {
    return ShowMessageBox(QStringLiteral("Do you want to cancel"), QStringLiteral("CANCEL"),
                          TMsgButtons::YesNo, TMsgIcon::None) == TMsgResult::Yes;
}

void TForm1::Handle(const std::function<void()>& handler) {
    ++FHandlerDepth;
    RunGuarded(handler);
    --FHandlerDepth;
    if (FHandlerDepth == 0 && FQuitPending) {
        FQuitPending = false;
        QCoreApplication::quit();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Closing ends the program once control is back in the message loop: a handler that is
    // still running (a print run, its "Printing Done") finishes first.
    if (FHandlerDepth == 0)
        QCoreApplication::quit();
    else
        FQuitPending = true;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The window becomes the program's active form once, when it is first shown.
    QTimer::singleShot(0, this, [this] { Handle([this] { FormActivate(this); }); });
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    std::vector<std::string> names = DroppedLocalFiles(*event->mimeData());
    if (names.empty())
        return;
    event->acceptProposedAction();
    TDropFiles drop(std::move(names));
    Handle([&] { WMDropFiles(drop); });
}
