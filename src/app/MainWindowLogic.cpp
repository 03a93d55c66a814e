#include "MainWindowLogic.h"

#include "StartupArguments.h"
#include "WindowRun.h"
#include "destinations/DestinationFactory.h"
#include "destinations/PrinterWindows.h"
#include "platform/CommandLine.h"

bool PrintOnDrop = false;

namespace {

// How long the three recent lists together may wait for a store that another program keeps
// locked: at start the window opens with empty lists after it, at the end the program ends
// after it with nothing stored. A copy storing its own lists holds the lock for milliseconds.
constexpr std::chrono::milliseconds LoadingListsLimit{2000};
constexpr std::chrono::milliseconds StoringListsLimit{3000};

// A message-loop round during a run comes this long after the last one, at the earliest.
constexpr std::chrono::milliseconds MessageRoundInterval{10};

struct TListOfKey {
    TRecentList List;
    const char* Key;
};
// Loaded and stored in this order.
const TListOfKey StoredLists[] = {
    {TRecentList::Ports, PortListKey},
    {TRecentList::Macros, MacroListKey},
    {TRecentList::Files, FileListKey},
};

size_t IndexOf(TRecentList list) {
    return static_cast<size_t>(list);
}

} // namespace

TMainWindowLogic::TMainWindowLogic(IMainView& view) : FView(view) {}

void TMainWindowLogic::FormCreate() {
    PrintOnDrop = true;
    // The printer list is asked for when its page is first shown: a slow scheduler never
    // delays the window.
    FView.ShowJobPage(TJobPage::PrintFile);
    {
        const TScopedWaitDeadline bound(LoadingListsLimit);
        for (const TListOfKey& stored : StoredLists)
            LoadList(stored.List, stored.Key);
    }
    FView.SetText(TTextField::FileName, {});
    FView.SetText(TTextField::Address, {});
    FFirstActivation = true;
    FView.ShowPrinterPage(TPrinterPage::IpPrinter);
}

void TMainWindowLogic::LoadList(TRecentList list, const char* key) {
    TRecentItems items;
    try {
        FListLoaded.at(IndexOf(list)) = LoadRecentList(items, key);
    } catch (...) {
        // The entries read before the failing value stay in the list.
        FView.SetRecentItems(list, items, false);
        throw;
    }
    FView.SetRecentItems(list, items, false);
}

void TMainWindowLogic::FormDestroy() {
    const TScopedWaitDeadline bound(StoringListsLimit);
    // A list the store could not give at the start would replace the entries it holds.
    for (const TListOfKey& stored : StoredLists)
        if (FListLoaded.at(IndexOf(stored.List)))
            SaveRecentList(FView.RecentItems(stored.List), stored.Key);
}

void TMainWindowLogic::FormActivate() {
    if (!FFirstActivation)
        return;
    TStartupActions actions;
    actions.SetAddress = [this](const std::string& address) {
        FView.SetText(TTextField::Address, address);
        FView.ShowPrinterPage(TPrinterPage::IpPrinter);
    };
    actions.SetFileName = [this](const std::string& name) {
        FView.SetText(TTextField::FileName, name);
    };
    actions.AddressEmpty = [this] { return FView.Text(TTextField::Address).empty(); };
    actions.Print = [this] { RunPrintJob(); };
    const bool closeRequested = WalkStartupArguments(ParamCount(), ParamStr, actions);
    // The steps below still run; the program ends once control is back in the message loop.
    if (closeRequested)
        FView.CloseWindow();
    PresetFromList(TTextField::FileName, TRecentList::Files);
    PresetFromList(TTextField::Address, TRecentList::Ports);
    FView.AcceptDrops(true);
    FFirstActivation = false;
}

void TMainWindowLogic::PresetFromList(TTextField field, TRecentList list) {
    if (!FView.Text(field).empty())
        return;
    const TRecentItems items = FView.RecentItems(list);
    FView.SetText(field, items.empty() ? std::string() : items.front());
}

void TMainWindowLogic::PrintBtnClick() {
    // Whatever pages are active, and before the run: they stay promoted when it fails.
    Promote(TRecentList::Files, TTextField::FileName);
    Promote(TRecentList::Ports, TTextField::Address);
    Promote(TRecentList::Macros, TTextField::Macro);
    RunPrintJob();
    Show(PrintingDoneMessage());
}

void TMainWindowLogic::Promote(TRecentList list, TTextField field) {
    TRecentItems items = FView.RecentItems(list);
    const auto same = [this](const std::string& a, const std::string& b) {
        return FView.SameEntry(a, b);
    };
    if (PromoteRecentEntry(items, FView.Text(field), same))
        FView.SetRecentItems(list, items, true);
}

void TMainWindowLogic::WMDropFiles(IDroppedFiles& drop) {
    try {
        const int count = drop.Count();
        for (int i = 0; i < count; ++i) {
            FView.SetText(TTextField::FileName, drop.QueryFile(i));
            if (PrintOnDrop)
                RunPrintJob();
        }
    } catch (...) {
        drop.Release();
        throw;
    }
    drop.Release();
}

void TMainWindowLogic::RunPrintJob() {
    // A window closed with a confirmed cancel starts no further run.
    if (FCloseAfterRun)
        return;
    // The run builds its destination from the page before it makes the window busy: a run to
    // a spooler printer whose list was never shown gets the preset first, the window held busy
    // while the scheduler is asked.
    if (FView.ActivePrinterPage() == TPrinterPage::WindowsPrinter &&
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
    if (!FMakeDestination) {
        ::RunPrintJob(*this);
        return;
    }
    const std::optional<TDestinationName> destination = SelectedDestination(*this);
    ::RunPrintJob(*this, destination ? FMakeDestination(*destination) : nullptr);
}

void TMainWindowLogic::FillPrinterList() {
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
    const std::string entered = FView.Text(TTextField::PrinterName);
    FView.SetPrinterNames(printers);
    // The first printer of the list is the preset, not the system's default printer.
    const std::string preset = printers.empty() ? std::string() : printers.front();
    FView.SetText(TTextField::PrinterName, entered.empty() ? preset : entered);
}

void TMainWindowLogic::RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void TMainWindowLogic::ShowError(const std::exception& error) {
    Show(ErrorMessage(error));
}

void TMainWindowLogic::RunHandler(const std::function<void()>& handler) {
    ++FHandlerDepth;
    RunGuarded(handler);
    --FHandlerDepth;
    if (FHandlerDepth == 0 && FCloseAfterRun) {
        // The run that a close cancelled is over and its outcome shown: now the close.
        FCloseAfterRun = false;
        FView.CloseWindow();
    }
    if (FHandlerDepth == 0 && FQuitPending) {
        FQuitPending = false;
        FView.EndProgram();
    }
}

bool TMainWindowLogic::MayClose() {
    if (!FRunBusy)
        return true;
    // The window stays until the run has ended.
    AskToCancelForClose();
    return false;
}

void TMainWindowLogic::WindowClosed() {
    // Closing ends the program once control is back in the message loop: a handler that is
    // still running (a print run, its "Printing Done") finishes first.
    if (FHandlerDepth == 0)
        FView.EndProgram();
    else
        FQuitPending = true;
}

void TMainWindowLogic::EndSession() {
    FSessionEnding = true;
    if (!FRunBusy) {
        FView.CloseWindow();
        return;
    }
    // The run gives up its waits and ends; the window closes after it.
    FCancelRequested = true;
    FCancelConfirmed = true;
    FCloseAfterRun = true;
}

TMsgResult TMainWindowLogic::Show(const TMessage& message) {
    if (FSessionEnding)
        return message.Buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::Ok;
    return FView.ShowMessage(message);
}

std::string TMainWindowLogic::WindowsPrinterName() const {
    return FView.Text(TTextField::PrinterName);
}

std::string TMainWindowLogic::IpAddress() const {
    return FView.Text(TTextField::Address);
}

std::string TMainWindowLogic::MacroText() const {
    return FView.Text(TTextField::Macro);
}

std::string TMainWindowLogic::FileNameToPrint() const {
    return FView.Text(TTextField::FileName);
}

void TMainWindowLogic::EnterBusyState() {
    FView.ShowWaitCursor(true);
    FView.AcceptDrops(false);
    FView.EnableButtonsForRun(true);
    FRunBusy = true;
    // What the last run left (a cancel answered Yes) must not give up this run's first wait.
    FCancelRequested = false;
    FCancelConfirmed = false;
    // The first round of a run comes one interval after its start, like every other: at once,
    // it would repaint the whole window changed to busy while the job is still to begin, and a
    // short job would pay for it. Cancel is answered within the interval all the same.
    FLastMessageRound = FClock();
}

void TMainWindowLogic::LeaveBusyState() noexcept {
    FRunBusy = false;
    FView.ShowProgress(FProgress);
    FView.ShowWaitCursor(false);
    FView.EnableButtonsForRun(false);
    FView.AcceptDrops(true);
}

void TMainWindowLogic::SetProgress(int percent) {
    FProgress = percent;
    // During a run the bar follows at the next message round; its reset shows at once.
    if (!FRunBusy || percent == 0)
        FView.ShowProgress(percent);
}

void TMainWindowLogic::ProcessMessages() {
    // Once per interval, not after every block: a round costs more than sending a block.
    if (MessageRoundDue())
        RunMessageRound();
}

bool TMainWindowLogic::MessageRoundDue() const {
    return !FLastMessageRound || FClock() - *FLastMessageRound >= MessageRoundInterval;
}

void TMainWindowLogic::RunMessageRound() {
    FView.ShowProgress(FProgress);
    FView.RunMessageLoopRound();
    FLastMessageRound = FClock();
}

TWaitVerdict TMainWindowLogic::WaitHookRound() {
    if (MessageRoundDue())
        RunMessageRound();
    // Only a run's own waits are given up, and only for a cancel the user asked for; a wait
    // outside a run (storing the lists at the end) always goes on.
    return FRunBusy && FCancelRequested ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
}

bool TMainWindowLogic::ConfirmCancel() {
    // Already answered Yes when the window was closed.
    if (FCancelConfirmed)
        return true;
    // The session may end while the question is up: that answers it.
    return Show(CancelQuestion()) == TMsgResult::Yes || FCancelConfirmed;
}

void TMainWindowLogic::AskToCancelForClose() {
    if (FCloseQuestionUp || FCloseAfterRun)
        return;
    FCloseQuestionUp = true;
    const bool yes = ConfirmCancel();
    FCloseQuestionUp = false;
    // Either way the window closes once the run is over: No lets the job go on to its end (and
    // its "Printing Done"), not the window stay.
    FCloseAfterRun = true;
    if (!yes)
        return;
    FCancelRequested = true;
    FCancelConfirmed = true;
}
