#pragma once

#include <string>

// The pages of the window that choose the destination and the job.
enum class TPrinterPage { WindowsPrinter, LptPrinter, IpPrinter, MultiPrinter };
enum class TJobPage { PrintFile, InvokeMacro };

// What a print run needs of the main window: the selection it reads, the busy state it sets,
// and the progress bar, cancel flag and message loop of the file job.
class TJobWindow {
public:
    virtual ~TJobWindow() = default;

    virtual TPrinterPage ActivePrinterPage() const = 0;
    virtual TJobPage ActiveJobPage() const = 0;
    virtual std::string WindowsPrinterName() const = 0;
    virtual std::string IpAddress() const = 0;
    virtual int LptIndex() const = 0;
    virtual std::string MacroText() const = 0;
    virtual std::string FileNameToPrint() const = 0;

    // Hourglass cursor, dropped files refused, Print and Exit disabled, Cancel enabled.
    virtual void EnterBusyState() = 0;
    // The cursor as it was, Cancel disabled, Print and Exit enabled, dropped files accepted.
    virtual void LeaveBusyState() noexcept = 0;

    virtual bool CancelRequested() const = 0;
    virtual void SetCancelRequested(bool requested) = 0;
    virtual void SetProgress(int percent) = 0;
    // Lets the message loop handle every message that is waiting.
    virtual void ProcessMessages() = 0;
    // Asks "Do you want to cancel"; true on Yes.
    virtual bool ConfirmCancel() = 0;
};

// The program's main window, as the jobs reach it: the one the calling thread set (a worker
// that runs jobs off the window's thread sets a window of its own).
TJobWindow* MainJobWindow();
void SetMainJobWindow(TJobWindow* window);

// After each Write of a job: a cancel the user asked for is asked about ("Do you want to
// cancel"); Yes raises Exception "Canceled by user", No forgets the request and the job goes on.
// A cancel given while the printer said it was not ready (out of paper, off-line) says so.
void HonourCancel(TJobWindow& window, const std::string& printerState = {});
