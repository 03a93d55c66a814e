#pragma once

#include <cstdint>
#include <string>

// What a running job tells, and asks, whoever started it: the progress, the bytes the
// destination took, a round of the message loop when one has to run, and the user's cancel. The
// window shows them on its controls, the command line on the terminal; a fleet's worker has
// nobody to show them to. Passed to the job by the caller: no job reaches for a window.
class IJobObserver {
public:
    virtual ~IJobObserver() = default;

    // The progress of a file job, 0 to 100, from the bytes the printer acknowledged; 0 once the
    // job ends.
    virtual void SetProgress(int percent) = 0;
    // How many bytes the destination took of the last Write (also 0).
    virtual void BytesTaken(int32_t count) = 0;
    // How many of the file job's bytes the printer has acknowledged so far, in all: the bytes
    // taken less those the destination says are still on their way. Never falls; it follows
    // the printer after every Write and while Close waits for the printer to take the rest.
    virtual void BytesAcknowledged(int64_t /*total*/) {}
    // Every byte of the file job was taken; Close now waits until the printer has them.
    virtual void WaitingForPrinter() {}
    // Lets the message loop handle what is waiting, when a round is due.
    virtual void ProcessMessages() = 0;
    virtual bool CancelRequested() const = 0;
    virtual void SetCancelRequested(bool requested) = 0;
    // Asks "Do you want to cancel"; true on Yes.
    virtual bool ConfirmCancel() = 0;
};

// After each Write of a job: a cancel the user asked for is asked about ("Do you want to
// cancel"); Yes raises Exception "Canceled by user", No forgets the request and the job goes on.
// A cancel given while the printer said it was not ready (out of paper, off-line) says so.
void HonourCancel(IJobObserver& observer, const std::string& printerState = {});
