#pragma once

#include "FakeJobObserver.h"
#include "app/JobWindow.h"

#include <string>

// A main window for the window's print run alone: the selection is set by the test, and every
// change of the busy state, the progress bar and the cancel flag is recorded.
class TFakeJobWindow : public TFakeObserverOf<TJobWindow> {
public:
    TPrinterPage PrinterPage = TPrinterPage::IpPrinter;
    TJobPage JobPage = TJobPage::PrintFile;
    std::string PrinterName, Address, Macro, FileName;
    int Lpt = 0;

    bool Busy = false;
    int BusyEntered = 0, BusyLeft = 0;

    TPrinterPage ActivePrinterPage() const override { return PrinterPage; }
    TJobPage ActiveJobPage() const override { return JobPage; }
    std::string WindowsPrinterName() const override { return PrinterName; }
    std::string IpAddress() const override { return Address; }
    int LptIndex() const override { return Lpt; }
    std::string MacroText() const override { return Macro; }
    std::string FileNameToPrint() const override { return FileName; }
    void EnterBusyState() override {
        Busy = true;
        ++BusyEntered;
    }
    void LeaveBusyState() noexcept override {
        Busy = false;
        ++BusyLeft;
    }
};
