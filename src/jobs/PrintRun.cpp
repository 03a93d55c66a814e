#include "PrintRun.h"

#include "FileJob.h"
#include "MacroJob.h"
#include "destinations/PrinterIP.h"
#include "destinations/PrinterWindows.h"
#include "platform/Exceptions.h"
#include "platform/StrToInt.h"

const char* const LptPortNames[2] = {"LPT1", "LPT2"};

namespace {

TJobWindow* TheMainJobWindow = nullptr;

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

// A wait on the destination that the user gave up (Cancel pressed while it opened or took the
// last bytes) is the cancel it was asked for, whatever the wait's own error says.
template <typename TStep> void CancellableStep(const TJobWindow& window, TStep step) {
    try {
        step();
    } catch (...) {
        if (window.CancelRequested())
            throw Exception("Canceled by user");
        throw;
    }
}

void OpenRunAndClose(TJobWindow& window, std::unique_ptr<TPrinterObj> destination) {
    if (!destination)
        return;
    // Before the device is opened: opening it would already have emptied the file.
    if (window.ActiveJobPage() == TJobPage::PrintFile)
        destination->CheckFileToSend(window.FileNameToPrint());
    bool opened = false;
    CancellableStep(window, [&] { opened = destination->Open(); });
    if (!opened)
        return;
    try {
        RunJob(window, *destination);
    } catch (...) {
        // After a failure or a cancel nothing more is waited for; the job's exception goes on.
        destination->Abort();
        throw;
    }
    CancellableStep(window, [&] { destination->Close(); });
}

} // namespace

TJobWindow* MainJobWindow() {
    return TheMainJobWindow;
}

void SetMainJobWindow(TJobWindow* window) {
    TheMainJobWindow = window;
}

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

void RunPrintJob(TJobWindow& window) {
    // Building a destination only keeps its name: nothing is opened before the run starts.
    RunPrintJob(window, CreateDestination(window));
}

void RunPrintJob(TJobWindow& window, std::unique_ptr<TPrinterObj> destination) {
    window.EnterBusyState();
    try {
        window.SetCancelRequested(false);
        OpenRunAndClose(window, std::move(destination));
    } catch (...) {
        window.LeaveBusyState();
        throw;
    }
    window.LeaveBusyState();
}
