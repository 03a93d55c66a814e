#pragma once

#include "JobWindow.h"
#include "MainView.h"
#include "destinations/DestinationName.h"
#include "destinations/PrinterObj.h"
#include "platform/Waits.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Whether a file dropped on the window is printed at once: set at the window's creation, never
// cleared.
extern bool PrintOnDrop;

// What the main window does, whatever draws it: its handlers' steps and their order, the recent
// lists, the busy state, the paced message loop during a run, the cancel question, and closing.
// It drives the window through its view, and it is the window a print run sees. Each window
// forwards its handlers here and only draws.
class TMainWindowLogic : public TJobWindow {
public:
    explicit TMainWindowLogic(IMainView& view);
    TMainWindowLogic(const TMainWindowLogic&) = delete;
    TMainWindowLogic& operator=(const TMainWindowLogic&) = delete;
    ~TMainWindowLogic() override = default;

    bool FCancelRequested = false;
    bool FFirstActivation = false;

    // The window's handlers.
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void PrintBtnClick();
    void CancelBtnClick() { FCancelRequested = true; }
    void WMDropFiles(IDroppedFiles& drop);
    // The selection printed: a spooler printer whose list was never asked for gets it first.
    void RunPrintJob();
    // Fills the spooler printer's box with the spooler's printers, once: when its page is first
    // shown, or when a run needs it. The first printer is the preset for an empty text.
    void FillPrinterList();
    bool PrinterListUnasked() const { return FPrinterList == TPrinterListState::Unasked; }
    // A print run is under way (the busy state).
    bool RunBusy() const { return FRunBusy; }

    // Runs a handler; an exception that leaves it is shown in the standard error box.
    void RunGuarded(const std::function<void()>& handler);
    // Runs an event handler guarded: a close asked for meanwhile ends the program once the
    // outermost handler has returned.
    void RunHandler(const std::function<void()>& handler);
    void ShowError(const std::exception& error);

    // The window is asked to close: false while a run is busy (the user is asked whether to
    // cancel it, and the window closes after it).
    bool MayClose();
    // The window has closed: the program ends once no handler runs any more.
    void WindowClosed();
    // The session ends (the user logs out, the system shuts down): the window closes as with
    // Exit, a run under way is cancelled as by a confirmed cancel first, and no box is shown
    // from here on, since nobody is left to answer it.
    void EndSession();

    // The wait hook while the window exists: the message loop's rounds, and a run's waits given
    // up once the user asked to cancel.
    TWaitVerdict WaitHookRound();

    // The clock that paces the message loop during a run; tests may set their own.
    using TClock = std::chrono::steady_clock;
    void SetMessageLoopClock(std::function<TClock::time_point()> clock) {
        FClock = std::move(clock);
    }
    // Where the window's runs send: the one destination factory unless a test gives its own.
    using TMakeDestination =
        std::function<std::unique_ptr<TPrinterObj>(const TDestinationName& destination)>;
    void SetDestinationMaker(TMakeDestination make) { FMakeDestination = std::move(make); }

    // TJobWindow
    TPrinterPage ActivePrinterPage() const override { return FView.ActivePrinterPage(); }
    TJobPage ActiveJobPage() const override { return FView.ActiveJobPage(); }
    std::string WindowsPrinterName() const override;
    std::string IpAddress() const override;
    int LptIndex() const override { return FView.LptIndex(); }
    std::string MacroText() const override;
    std::string FileNameToPrint() const override;
    void EnterBusyState() override;
    void LeaveBusyState() noexcept override;
    bool CancelRequested() const override { return FCancelRequested; }
    void SetCancelRequested(bool requested) override { FCancelRequested = requested; }
    void SetProgress(int percent) override;
    void ProcessMessages() override;
    bool ConfirmCancel() override;

private:
    void LoadList(TRecentList list, const char* key);
    void Promote(TRecentList list, TTextField field);
    void PresetFromList(TTextField field, TRecentList list);
    bool MessageRoundDue() const;
    // One round of the message loop, with the bar showing the job's progress first.
    void RunMessageRound();
    // A close during a run: "Do you want to cancel"; Yes cancels the run, No lets it go on, and
    // the window closes after it either way.
    void AskToCancelForClose();
    // A box, or while the session ends none: its first button is the answer.
    TMsgResult Show(const TMessage& message);

    IMainView& FView;
    // Which recent lists hold what the store held at creation; only those are stored at the end.
    std::array<bool, 3> FListLoaded{};
    int FHandlerDepth = 0;
    bool FQuitPending = false;
    enum class TPrinterListState { Unasked, Asking, Filled };
    TPrinterListState FPrinterList = TPrinterListState::Unasked;
    bool FRunBusy = false;
    bool FCancelConfirmed = false;
    bool FCloseAfterRun = false;
    bool FCloseQuestionUp = false;
    bool FSessionEnding = false;
    int FProgress = 0;
    std::function<TClock::time_point()> FClock = TClock::now;
    std::optional<TClock::time_point> FLastMessageRound;
    TMakeDestination FMakeDestination;
};
