#include "PrintRun.h"

#include "FileJob.h"
#include "MacroJob.h"
#include "destinations/PrinterIP.h"
#include "destinations/PrinterWindows.h"
#include "platform/Exceptions.h"
#include "platform/StrToInt.h"
#include "platform/Waits.h"

const char* const LptPortNames[2] = {"LPT1", "LPT2"};

namespace {

void RunJob(const TJobWindow& window, TPrinterObj& destination) {
    switch (window.ActiveJobPage()) {
    case TJobPage::PrintFile:
        SendFile(destination, window.FileNameToPrint());
        break;
    case TJobPage::InvokeMacro:
        // Converted only now, with the destination already open.
        SendMacro(destination, StrToInt(window.MacroText()));
        break;
    }
}

// While the destination opens or confirms delivery there is no Write after which to ask about
// a cancel, so the question comes inside the wait, from the wait hook: when the hook in place
// (the window's) gives the wait up for the user's Cancel, "Do you want to cancel" is asked
// there; No lets the wait go on where it was, Yes gives it up.
class TCancelQuestionHook {
public:
    explicit TCancelQuestionHook(TJobWindow& window)
        : FWindow(window), FOuter(SetWaitHook([this] { return Round(); })) {}
    TCancelQuestionHook(const TCancelQuestionHook&) = delete;
    TCancelQuestionHook& operator=(const TCancelQuestionHook&) = delete;
    ~TCancelQuestionHook() { SetWaitHook(std::move(FOuter)); }

private:
    TWaitVerdict Round() {
        const TWaitVerdict verdict = FOuter ? FOuter() : TWaitVerdict::Continue;
        // A wait that runs while the question is up (a handler of the box's message loop) gets
        // the outer hook's verdict: the question is asked once.
        if (verdict == TWaitVerdict::Continue || FAsking || !FWindow.CancelRequested())
            return verdict;
        FAsking = true;
        const bool yes = FWindow.ConfirmCancel();
        FAsking = false;
        if (yes)
            return TWaitVerdict::Abandon;
        FWindow.SetCancelRequested(false);
        return TWaitVerdict::Continue;
    }

    TJobWindow& FWindow;
    TWaitHook FOuter;
    bool FAsking = false;
};

// A wait on the destination that the user gave up (Cancel pressed and confirmed while it opened
// or took the last bytes) is the cancel it was asked for, whatever the wait's own error says.
template <typename TStep> void CancellableStep(TJobWindow& window, TStep step) {
    const TCancelQuestionHook question(window);
    try {
        step();
    } catch (...) {
        if (window.CancelRequested())
            throw Exception("Canceled by user");
        throw;
    }
}

std::optional<TJobOutcome> OpenRunAndClose(TJobWindow& window,
                                           std::unique_ptr<TPrinterObj> destination) {
    if (!destination)
        return std::nullopt;
    // Before the device is opened: opening it would already have emptied the file.
    if (window.ActiveJobPage() == TJobPage::PrintFile)
        destination->CheckFileToSend(window.FileNameToPrint());
    bool opened = false;
    CancellableStep(window, [&] { opened = destination->Open(); });
    if (!opened)
        return std::nullopt;
    try {
        RunJob(window, *destination);
    } catch (...) {
        // After a failure or a cancel nothing more is waited for; the job's exception goes on.
        destination->Abort();
        throw;
    }
    CancellableStep(window, [&] { destination->Close(); });
    return destination->Outcome();
}

} // namespace

std::unique_ptr<TPrinterObj> CreateDestination(const TJobWindow& window) {
    switch (window.ActivePrinterPage()) {
    case TPrinterPage::WindowsPrinter:
        return std::make_unique<TPrinterWindows>(window.WindowsPrinterName());
    case TPrinterPage::IpPrinter:
        return std::make_unique<TPrinterIP>("IP:" + window.IpAddress());
    case TPrinterPage::LptPrinter: {
        const int index = window.LptIndex();
        if (index < 0 || index > 1)
            return nullptr;
        return std::make_unique<TPrinterIP>(LptPortNames[index]);
    }
    case TPrinterPage::MultiPrinter:
        break;
    }
    return nullptr;
}

std::optional<TJobOutcome> RunPrintJob(TJobWindow& window) {
    // Building a destination only keeps its name: nothing is opened before the run starts.
    return RunPrintJob(window, CreateDestination(window));
}

std::optional<TJobOutcome> RunPrintJob(TJobWindow& window,
                                       std::unique_ptr<TPrinterObj> destination) {
    window.EnterBusyState();
    std::optional<TJobOutcome> outcome;
    try {
        window.SetCancelRequested(false);
        outcome = OpenRunAndClose(window, std::move(destination));
    } catch (...) {
        window.LeaveBusyState();
        throw;
    }
    window.LeaveBusyState();
    return outcome;
}
