// The window as a print run sees it: the selection it reads, the busy state, the progress bar,
// the paced message loop, the cancel question, and the wait hook that keeps the window alive
// while the run waits on the printer.
#include "MainWindow.h"

#include "Local8Bit.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QCursor>

namespace {

// A message-loop round during a run comes this long after the last one, at the earliest.
constexpr std::chrono::milliseconds MessageRoundInterval{10};

} // namespace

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
    FFocusBeforeRun = focusWidget();
    PrintBtn->setEnabled(false);
    ExitBtn->setEnabled(false);
    CancelBtn->setEnabled(true);
    // Disabling the focused Print button moves the focus on to the next control (the job tabs).
    FFocusDuringRun = focusWidget();
    FRunBusy = true;
    // What the last run left (a cancel answered Yes) must not give up this run's first wait.
    FCancelRequested = false;
    FCancelConfirmed = false;
    // The first round of a run comes one interval after its start, like every other: at once,
    // it would repaint the whole window changed to busy while the job is still to begin, and a
    // short job would pay for it. Cancel is answered within the interval all the same.
    FLastMessageRound = FClock();
}

void TForm1::LeaveBusyState() noexcept {
    FRunBusy = false;
    ProgressBar1->setValue(FProgress);
    QApplication::restoreOverrideCursor();
    const QWidget* focusAtEnd = focusWidget();
    PrintBtn->setEnabled(true);
    ExitBtn->setEnabled(true);
    CancelBtn->setEnabled(false);
    DragAcceptFiles(true);
    // The focus goes back to the control that had it before the run (so also after the box
    // that tells the run's outcome), unless the user put it elsewhere during the run.
    if (FFocusBeforeRun && FFocusBeforeRun->isEnabled() &&
        (focusAtEnd == FFocusDuringRun || focusAtEnd == CancelBtn))
        FFocusBeforeRun->setFocus();
    FFocusBeforeRun = nullptr;
    FFocusDuringRun = nullptr;
}

void TForm1::SetProgress(int percent) {
    FProgress = percent;
    // During a run the bar follows at the next message round; its reset shows at once.
    if (!FRunBusy || percent == 0)
        ProgressBar1->setValue(percent);
}

void TForm1::ProcessMessages() {
    // Once per interval, not after every block: a round costs more than sending a block.
    if (MessageRoundDue())
        RunMessageRound();
}

bool TForm1::MessageRoundDue() const {
    return !FLastMessageRound || FClock() - *FLastMessageRound >= MessageRoundInterval;
}

void TForm1::RunMessageRound() {
    ProgressBar1->setValue(FProgress);
    QCoreApplication::processEvents();
    FLastMessageRound = FClock();
}

TWaitVerdict TForm1::WaitHookRound() {
    if (MessageRoundDue())
        RunMessageRound();
    // Only a run's own waits are given up, and only for a cancel the user asked for; a wait
    // outside a run (storing the lists at the end) always goes on.
    return FRunBusy && FCancelRequested ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
}

bool TForm1::ConfirmCancel() {
    // Already answered Yes when the window was closed.
    if (FCancelConfirmed)
        return true;
    return ShowMessageBox(QStringLiteral("Do you want to cancel"), QStringLiteral("CANCEL"),
                          TMsgButtons::YesNo, TMsgIcon::None) == TMsgResult::Yes;
}

void TForm1::AskToCancelForClose() {
    if (FCloseQuestionUp || FCloseAfterRun)
        return;
    FCloseQuestionUp = true;
    const bool yes = ConfirmCancel();
    FCloseQuestionUp = false;
    if (!yes)
        return;
    FCancelRequested = true;
    FCancelConfirmed = true;
    FCloseAfterRun = true;
}
