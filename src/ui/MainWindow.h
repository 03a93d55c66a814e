#pragma once

#include "DropFiles.h"
#include "PageControl.h"
#include "PasswordDialog.h"
#include "RadioGroup.h"
#include "app/MainView.h"
#include "app/MainWindowLogic.h"
#include "controls/FileNameEdit.h"
#include "platform/Waits.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <deque>
#include <exception>
#include <functional>

// The program's one window: the job and destination pages, Print, Exit and Cancel, the
// progress bar, and the three recent lists, drawn with Qt. What it does is its behaviour's
// (TMainWindowLogic), to which its handlers forward; the window draws what that asks of its
// view. While it exists it is the platform's wait hook: every wait on a printer, device,
// scheduler, store or file lets its message loop run.
class TForm1 : public QWidget, public IMainView {
    // First: the fields below refer to its flags.
    TMainWindowLogic FLogic{*this};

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

    bool& FCancelRequested = FLogic.FCancelRequested;
    bool& FFirstActivation = FLogic.FFirstActivation;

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

    // The user's session ends: the window closes as with Exit (a run under way cancelled first),
    // and a box or dialog that is up is dismissed, since nobody is left to answer it.
    void EndSession();

    // Lets the window accept, or refuse, files dropped on it.
    void DragAcceptFiles(bool accept) { setAcceptDrops(accept); }

    // The window as a print run sees it.
    TJobWindow& JobWindow() { return FLogic; }

    // The clock that paces the message loop during a run; tests may set their own.
    using TClock = TMainWindowLogic::TClock;
    void SetMessageLoopClock(std::function<TClock::time_point()> clock) {
        FLogic.SetMessageLoopClock(std::move(clock));
    }

    // IMainView
    TJobPage ActiveJobPage() const override;
    void ShowJobPage(TJobPage page) override;
    TPrinterPage ActivePrinterPage() const override;
    void ShowPrinterPage(TPrinterPage page) override;
    int LptIndex() const override;
    std::string Text(TTextField field) const override;
    void SetText(TTextField field, const std::string& text) override;
    TRecentItems RecentItems(TRecentList list) const override;
    void SetRecentItems(TRecentList list, const TRecentItems& items, bool selectFirst) override;
    bool SameEntry(const std::string& a, const std::string& b) const override;
    void SetPrinterNames(const std::vector<std::string>& names) override;
    void ShowWaitCursor(bool wait) override;
    void EnableButtonsForRun(bool running) override;
    void AcceptDrops(bool accept) override;
    void ShowProgress(int percent) override;
    void RunMessageLoopRound() override;
    TMsgResult ShowMessage(const TMessage& message) override;
    void CloseWindow() override { close(); }
    void EndProgram() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFromDescription();
    // The drops taken whose work (WMDropFiles) is still to run, from the message loop.
    void PostDropWork();
    void RunDropWork();
    void ConnectHandlers();
    int Scaled(int pixels) const;
    QComboBox& RecentBox(TRecentList list) const;
    // Runs an event handler through the behaviour: its exception is shown, and a close asked
    // for meanwhile ends the program once the outermost handler has returned.
    void RunHandler(const std::function<void()>& handler);

    // A drop taken: its names, or the error reading them raised.
    struct TTakenDrop {
        std::vector<std::string> Names;
        std::exception_ptr Failure;
    };
    std::deque<TTakenDrop> FTakenDrops;
    // Asks for the scheduler's logins; held up between the tries of a request.
    TLoginDialog FLogin{this};
    TWaitHook FPreviousWaitHook;
    bool FShownOnce = false;
    // The control that had the focus when the run began, and where disabling the buttons moved
    // it: when the user has not moved it since, it goes back at the end of the run.
    QPointer<QWidget> FFocusBeforeRun;
    QPointer<QWidget> FFocusDuringRun;
};

// The program's main window.
extern TForm1* Form1;
