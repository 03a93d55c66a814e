#include "MainWindow.h"

#include "destinations/PrinterWindows.h"
#include "platform/Spooler.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QTimer>

TForm1* Form1 = nullptr;

TForm1::TForm1() {
    BuildFromDescription();
    ConnectHandlers();
    Form1 = this;
    FPreviousWaitHook = SetWaitHook([this] { return FLogic.WaitHookRound(); });
    // A spooler queue that wants a login asks in a dialog over the window, as lp asks on the
    // terminal.
    SetSpoolerPasswordPrompt([this](const std::string& question) {
        // The user may log in as another user, as in the scheduler's own dialogs.
        const std::string before = SpoolerApi().LoginUser();
        std::string user = before;
        std::optional<std::string> password = FLogin.Ask(question, user);
        if (password && !user.empty() && user != before)
            SpoolerApi().SetLoginUser(user);
        return password;
    });
    // The creation event: a failing step is shown, and the steps after it are skipped.
    FLogic.RunGuarded([this] { FormCreate(this); });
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

void TForm1::RunHandler(const std::function<void()>& handler) {
    FLogic.RunHandler(handler);
    // A request that asked for a login is over with its handler; one inside a run is over at
    // the run's end.
    if (!FLogic.RunBusy())
        FLogin.End();
}

void TForm1::FormCreate(QObject*) {
    FLogic.FormCreate();
}

void TForm1::FillPrinterList() {
    FLogic.FillPrinterList();
}

void TForm1::FormDestroy(QObject*) {
    FLogic.FormDestroy();
}

void TForm1::FormActivate(QObject*) {
    FLogic.FormActivate();
}

void TForm1::PrintBtnClick(QObject*) {
    FLogic.PrintBtnClick();
}

void TForm1::ExitBtnClick(QObject*) {
    close();
}

void TForm1::CancelBtnClick(QObject*) {
    FLogic.CancelBtnClick();
}

void TForm1::WMDropFiles(TDropFiles& drop) {
    FLogic.WMDropFiles(drop);
}

void TForm1::RunPrintJob() {
    FLogic.RunPrintJob();
}

void TForm1::EndSession() {
    FLogic.EndSession();
    // Each box returns as dismissed; a cancel question is then taken as answered Yes.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
            dialog->reject();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!FLogic.MayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    FLogic.WindowClosed();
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
    // The drag ends here, at once: the program that the files came from waits for the answer,
    // and a run (or its error box) would hold it as long. The work follows from the message loop.
    TTakenDrop drop;
    try {
        drop.Names = DroppedLocalFiles(*event->mimeData());
    } catch (...) {
        drop.Failure = std::current_exception();
    }
    if (drop.Names.empty() && !drop.Failure)
        return;
    event->acceptProposedAction();
    FTakenDrops.push_back(std::move(drop));
    // Until its work has run the window takes no other drop, as during a run.
    DragAcceptFiles(false);
    PostDropWork();
}

void TForm1::PostDropWork() {
    QTimer::singleShot(0, this, [this] { RunDropWork(); });
}

void TForm1::RunDropWork() {
    // A run that began before the work came to its turn goes first; its end posts the work
    // again.
    if (FTakenDrops.empty() || FLogic.RunBusy())
        return;
    TTakenDrop taken = std::move(FTakenDrops.front());
    FTakenDrops.pop_front();
    // Drops are accepted again as they were before this one; each run refuses them while busy.
    DragAcceptFiles(FTakenDrops.empty());
    RunHandler([&] {
        if (taken.Failure)
            std::rethrow_exception(taken.Failure);
        TDropFiles files(std::move(taken.Names));
        WMDropFiles(files);
    });
    if (!FTakenDrops.empty())
        PostDropWork();
}

void TForm1::AcceptDrops(bool accept) {
    // The end of a run lets a drop taken meanwhile have its turn.
    if (accept && !FTakenDrops.empty()) {
        PostDropWork();
        return;
    }
    DragAcceptFiles(accept);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == WindowsPrinter && event->type() == QEvent::Show && FLogic.PrinterListUnasked()) {
        // From the message loop, not inside the page's show: asking the scheduler may wait.
        QTimer::singleShot(0, this, [this] { RunHandler([this] { FillPrinterList(); }); });
    }
    return QWidget::eventFilter(watched, event);
}
