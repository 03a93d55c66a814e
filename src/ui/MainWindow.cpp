#include "MainWindow.h"

#include "Local8Bit.h"
#include "MessageBoxes.h"
#include "PasswordDialog.h"
#include "RecentLists.h"
#include "app/StartupArguments.h"
#include "app/WindowRun.h"
#include "destinations/PrinterWindows.h"
#include "platform/CommandLine.h"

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

namespace {

// How long the three recent lists together may wait for a store that another program keeps
// locked: at start the window opens with empty lists after it, at the end the program ends
// after it with nothing stored. A copy storing its own lists holds the lock for milliseconds.
constexpr std::chrono::milliseconds LoadingListsLimit{2000};
constexpr std::chrono::milliseconds StoringListsLimit{3000};

} // namespace

TForm1::TForm1() {
    BuildFromDescription();
    ConnectHandlers();
    Form1 = this;
    FPreviousWaitHook = SetWaitHook([this] { return WaitHookRound(); });
    // A spooler queue that wants a login asks in a dialog over the window, as lp asks on the
    // terminal.
    SetSpoolerPasswordPrompt(
        [this](const std::string& question) { return AskPasswordInDialog(question, this); });
    // The creation event: a failing step is shown, and the steps after it are skipped.
    RunGuarded([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    // From here on no wait may run this window's message loop or be given up.
    SetWaitHook(std::move(FPreviousWaitHook));
    SetSpoolerPasswordPrompt({});
    try {
        FormDestroy(this);
    } catch (const std::exception&) {
        // No box: the window is gone, nobody would answer it and the program would never end.
        // A store that cannot be written keeps what it held before this run.
    }
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::ConnectHandlers() {
    connect(PrintBtn, &QPushButton::clicked, this,
            [this] { RunHandler([this] { PrintBtnClick(PrintBtn); }); });
    connect(ExitBtn, &QPushButton::clicked, this,
            [this] { RunHandler([this] { ExitBtnClick(ExitBtn); }); });
    connect(CancelBtn, &QPushButton::clicked, this,
            [this] { RunHandler([this] { CancelBtnClick(CancelBtn); }); });
    WindowsPrinter->installEventFilter(this);
}

void TForm1::FormCreate(QObject*) {
    PrintOnDrop = true;
    // The printer list is asked for when its page is first shown: a slow scheduler never
    // delays the window.
    JobSelectPageControl->setCurrentWidget(PrintFile);
    {
        const TScopedWaitDeadline bound(LoadingListsLimit);
        FPortListLoaded = LoadRecentList(*IpPortName, PortListKey);
        FMacroListLoaded = LoadRecentList(*MacroToInvoke, MacroListKey);
        FFileListLoaded = LoadRecentList(*FileToPrint->ComboBox(), FileListKey);
    }
    FileToPrint->SetFileName(QString());
    IpPortName->setEditText(QString());
    FFirstActivation = true;
    PrinterSelectPageControl->setCurrentWidget(IpPrinter);
}

void TForm1::FillPrinterList() {
    // Asking may let the message loop run, and a handler there may need the list too.
    if (FPrinterList != TPrinterListState::Unasked)
        return;
    FPrinterList = TPrinterListState::Asking;
    std::vector<std::string> printers;
    try {
        printers = SpoolerPrinterNames();
    } catch (...) {
        FPrinterList = TPrinterListState::Unasked; // asked again the next time
        throw;
    }
    FPrinterList = TPrinterListState::Filled;
    // A name entered before the list came (while the scheduler was asked) stays.
    const QString entered = WindowsPrinterComboBox->currentText();
    WindowsPrinterComboBox->clear();
    for (const std::string& printer : printers)
        WindowsPrinterComboBox->addItem(FromLocal8Bit(printer));
    // The first printer of the list is the preset, not the system's default printer.
    const QString preset = printers.empty() ? QString() : FromLocal8Bit(printers.front());
    WindowsPrinterComboBox->setEditText(entered.isEmpty() ? preset : entered);
}

void TForm1::FormDestroy(QObject*) {
    const TScopedWaitDeadline bound(StoringListsLimit);
    // A list the store could not give at the start would replace the entries it holds.
    if (FPortListLoaded)
        SaveRecentList(*IpPortName, PortListKey);
    if (FMacroListLoaded)
        SaveRecentList(*MacroToInvoke, MacroListKey);
    if (FFileListLoaded)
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
            FileToPrint->SetFileName(FromLocal8Bit(drop.QueryFile(i)));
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
    // A window closed with a confirmed cancel starts no further run.
    if (FCloseAfterRun)
        return;
    // The run builds its destination from the page before it makes the window busy: a run to
    // a spooler printer whose list was never shown gets the preset first, the window held busy
    // while the scheduler is asked.
    if (PrinterSelectPageControl->currentWidget() == WindowsPrinter &&
        FPrinterList == TPrinterListState::Unasked) {
        EnterBusyState();
        try {
            FillPrinterList();
        } catch (...) {
            LeaveBusyState();
            throw;
        }
        LeaveBusyState();
        if (FCloseAfterRun)
            return;
    }
    ::RunPrintJob(*this);
}

void TForm1::RunHandler(const std::function<void()>& handler) {
    ++FHandlerDepth;
    RunGuarded(handler);
    --FHandlerDepth;
    if (FHandlerDepth == 0 && FCloseAfterRun) {
        // The run that a close cancelled is over and its outcome shown: now the close.
        FCloseAfterRun = false;
        close();
    }
    if (FHandlerDepth == 0 && FQuitPending) {
        FQuitPending = false;
        QCoreApplication::quit();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (FRunBusy) {
        // The window stays until the run has ended.
        event->ignore();
        AskToCancelForClose();
        return;
    }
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
    QTimer::singleShot(0, this, [this] { RunHandler([this] { FormActivate(this); }); });
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    RunHandler([&] {
        std::vector<std::string> names = DroppedLocalFiles(*event->mimeData());
        if (names.empty())
            return;
        event->acceptProposedAction();
        TDropFiles drop(std::move(names));
        WMDropFiles(drop);
    });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == WindowsPrinter && event->type() == QEvent::Show &&
        FPrinterList == TPrinterListState::Unasked) {
        // From the message loop, not inside the page's show: asking the scheduler may wait.
        QTimer::singleShot(0, this, [this] { RunHandler([this] { FillPrinterList(); }); });
    }
    return QWidget::eventFilter(watched, event);
}
