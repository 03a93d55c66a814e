#pragma once

#include "DropFiles.h"
#include "PageControl.h"
#include "RadioGroup.h"
#include "app/JobWindow.h"
#include "controls/FileNameEdit.h"
#include "platform/Waits.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

// The program's one window: the job and destination pages, Print, Exit and Cancel, the
// progress bar, and the three recent lists. While it exists it is the platform's wait hook:
// every wait on a printer, device, scheduler, store or file lets its message loop run.
class TForm1 : public QWidget, public TJobWindow {
public:
    TForm1();
    Q_DISABLE_COPY_MOVE(TForm1)
    ~TForm1() override;

    QPushButton* PrintBtn;
    QPushButton* ExitBtn;
    QTabWidget* JobSelectPageControl;
    QWidget* PrintFile;
    QWidget* InvokeMacro;
    QLabel* Label1;
    TFileNameEdit* FileToPrint;
    TPageControl* PrinterSelectPageControl;
    QWidget* WindowsPrinter;
    QLabel* Label2;
    QComboBox* WindowsPrinterComboBox;
    QWidget* LptPrinter;
    QWidget* IpPrinter;
    QWidget* MultiPrinter;
    QLabel* Label3;
    QComboBox* MacroToInvoke;
    QComboBox* IpPortName;
    QPushButton* CancelBtn;
    QProgressBar* ProgressBar1;
    QLabel* Label4;
    QLabel* Label5;
    TRadioGroup* LptSelect;

    bool FCancelRequested = false;
    bool FFirstActivation = false;

    void FormCreate(QObject* sender);
    void FormActivate(QObject* sender);
    void FormDestroy(QObject* sender);
    void PrintBtnClick(QObject* sender);
    void ExitBtnClick(QObject* sender);
    void CancelBtnClick(QObject* sender);
    void WMDropFiles(TDropFiles& drop);
    void RunPrintJob();
    // Fills WindowsPrinterComboBox with the spooler's printers, once: when its page is first
    // shown, or when a run needs it. The first printer is the preset for an empty text.
    void FillPrinterList();

    // Lets the window accept, or refuse, files dropped on it.
    void DragAcceptFiles(bool accept) { setAcceptDrops(accept); }

    // TJobWindow
    TPrinterPage ActivePrinterPage() const override;
    TJobPage ActiveJobPage() const override;
    std::string WindowsPrinterName() const override;
    std::string IpAddress() const override;
    int LptIndex() const override;
    std::string MacroText() const override;
    std::string FileNameToPrint() const override;
    void EnterBusyState() override;
    void LeaveBusyState() noexcept override;
    bool CancelRequested() const override { return FCancelRequested; }
    void SetCancelRequested(bool requested) override { FCancelRequested = requested; }
    void SetProgress(int percent) override;
    void ProcessMessages() override;
    bool ConfirmCancel() override;

    // The clock that paces the message loop during a run; tests may set their own.
    using TClock = std::chrono::steady_clock;
    void SetMessageLoopClock(std::function<TClock::time_point()> clock) {
        FClock = std::move(clock);
    }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFromDescription();
    void ConnectHandlers();
    int Scaled(int pixels) const;
    // Runs an event handler: its exception is shown, and a close asked for meanwhile ends the
    // program once the outermost handler has returned.
    void RunHandler(const std::function<void()>& handler);

    // One round of the message loop, with the bar showing the job's progress first.
    void RunMessageRound();
    bool MessageRoundDue() const;
    TWaitVerdict WaitHookRound();
    // The title bar's close during a run: "Do you want to cancel"; Yes cancels, then closes.
    void AskToCancelForClose();

    TWaitHook FPreviousWaitHook;
    // Which recent lists hold what the store held at creation; only those are stored at the end.
    bool FPortListLoaded = false;
    bool FMacroListLoaded = false;
    bool FFileListLoaded = false;
    bool FShownOnce = false;
    int FHandlerDepth = 0;
    bool FQuitPending = false;
    enum class TPrinterListState { Unasked, Asking, Filled };
    TPrinterListState FPrinterList = TPrinterListState::Unasked;
    bool FRunBusy = false;
    bool FCancelConfirmed = false;
    bool FCloseAfterRun = false;
    bool FCloseQuestionUp = false;
    int FProgress = 0;
    std::function<TClock::time_point()> FClock = TClock::now;
    std::optional<TClock::time_point> FLastMessageRound;
    // The control that had the focus when the run began, and where disabling the buttons moved
    // it: when the user has not moved it since, it goes back at the end of the run.
    QPointer<QWidget> FFocusBeforeRun;
    QPointer<QWidget> FFocusDuringRun;
};

// The program's main window, and whether a dropped file is printed at once.
extern TForm1* Form1;
extern bool PrintOnDrop;
