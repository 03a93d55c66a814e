#pragma once

#include "jobs/JobObserver.h"

#include <string>

// The pages of the window that choose the destination and the job.
enum class TPrinterPage { WindowsPrinter, LptPrinter, IpPrinter, MultiPrinter };
enum class TJobPage { PrintFile, InvokeMacro };

// What the window's print run needs of a main window, whatever it is drawn with: the selection
// it reads, the busy state it sets, and, as the observer of the job, the progress bar, the
// cancel flag and the message loop.
class TJobWindow : public IJobObserver {
public:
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

    // The window's bar moves by percentage; the bytes are the command line's to count.
    void BytesTaken(int32_t /*count*/) override {}
};
