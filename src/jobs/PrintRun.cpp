#include "PrintRun.h"

#include "DeliveryProgress.h"
#include "FileJob.h"
#include "MacroJob.h"
#include "destinations/DestinationFactory.h"
#include "platform/Exceptions.h"
#include "platform/StrToInt.h"
#include "platform/Waits.h"

namespace {

void RunJob(const TJobRequest& job, TPrinterObj& destination, TDeliveryProgress& progress,
            IJobObserver& observer) {
    if (job.IsMacro()) {
        // Converted only now, with the destination already open.
        SendMacro(destination, StrToInt(job.MacroText), &observer);
        return;
    }
    SendFileBlocks(destination, job.FileName, progress, observer);
}

// While Close waits for the printer to take the last bytes, every slice of the wait tells the
// observer how far the printer has come, before the hooks around it run.
class TFollowPrinterHook {
public:
    explicit TFollowPrinterHook(TDeliveryProgress& progress)
        : FProgress(progress), FOuter(SetWaitHook([this] { return Round(); })) {}
    TFollowPrinterHook(const TFollowPrinterHook&) = delete;
    TFollowPrinterHook& operator=(const TFollowPrinterHook&) = delete;
    ~TFollowPrinterHook() { SetWaitHook(std::move(FOuter)); }

private:
    TWaitVerdict Round() {
        FProgress.ReportGrowth();
        return FOuter ? FOuter() : TWaitVerdict::Continue;
    }

    TDeliveryProgress& FProgress;
    TWaitHook FOuter;
};

// While the destination opens or confirms delivery there is no Write after which to ask about
// a cancel, so the question comes inside the wait, from the wait hook: when the hook in place
// (the window's) gives the wait up for the user's Cancel, "Do you want to cancel" is asked
// there; No lets the wait go on where it was, Yes gives it up.
class TCancelQuestionHook {
public:
    explicit TCancelQuestionHook(IJobObserver& observer)
        : FObserver(observer), FOuter(SetWaitHook([this] { return Round(); })) {}
    TCancelQuestionHook(const TCancelQuestionHook&) = delete;
    TCancelQuestionHook& operator=(const TCancelQuestionHook&) = delete;
    ~TCancelQuestionHook() { SetWaitHook(std::move(FOuter)); }

private:
    TWaitVerdict Round() {
        const TWaitVerdict verdict = FOuter ? FOuter() : TWaitVerdict::Continue;
        // A wait that runs while the question is up (a handler of the box's message loop) gets
        // the outer hook's verdict: the question is asked once.
        if (verdict == TWaitVerdict::Continue || FAsking || !FObserver.CancelRequested())
            return verdict;
        FAsking = true;
        const bool yes = FObserver.ConfirmCancel();
        FAsking = false;
        if (yes)
            return TWaitVerdict::Abandon;
        FObserver.SetCancelRequested(false);
        return TWaitVerdict::Continue;
    }

    IJobObserver& FObserver;
    TWaitHook FOuter;
    bool FAsking = false;
};

// A wait on the destination that the user gave up (Cancel pressed and confirmed while it opened
// or took the last bytes) is the cancel it was asked for, whatever the wait's own error says.
template <typename TStep> void CancellableStep(IJobObserver& observer, TStep step) {
    const TCancelQuestionHook question(observer);
    try {
        step();
    } catch (...) {
        if (observer.CancelRequested())
            throw Exception("Canceled by user");
        throw;
    }
}

} // namespace

std::optional<TJobOutcome>
RunPrint(const TJobRequest& job, std::unique_ptr<TPrinterObj> destination, IJobObserver& observer) {
    observer.SetCancelRequested(false);
    if (!destination)
        return std::nullopt;
    // Before the device is opened: opening it would already have emptied the file.
    if (!job.IsMacro())
        destination->CheckFileToSend(job.FileName);
    bool opened = false;
    CancellableStep(observer, [&] { opened = destination->Open(); });
    if (!opened)
        return std::nullopt;
    TDeliveryProgress progress(observer, *destination);
    try {
        RunJob(job, *destination, progress, observer);
    } catch (...) {
        // After a failure or a cancel nothing more is waited for; the job's exception goes on.
        destination->Abort();
        if (progress.Started())
            observer.SetProgress(0);
        throw;
    }
    if (job.IsMacro()) {
        CancellableStep(observer, [&] { destination->Close(); });
        return destination->Outcome();
    }
    // The bar stays where the printer is until the printer has taken the whole file.
    try {
        observer.WaitingForPrinter();
        CancellableStep(observer, [&] {
            const TFollowPrinterHook follow(progress);
            destination->Close();
        });
        progress.Report();
    } catch (...) {
        observer.SetProgress(0);
        throw;
    }
    observer.SetProgress(0);
    return destination->Outcome();
}

std::optional<TJobOutcome> RunPrint(const TJobRequest& job, const TDestinationName& destination,
                                    const TProofOptions& proof, IJobObserver& observer) {
    // Building a destination only keeps its name: nothing is opened before the run starts.
    return RunPrint(job, CreateDestination(destination, proof), observer);
}
