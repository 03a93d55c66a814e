/*
 * Stands in for the window that jobs talk to, registering itself on construction and passing null
 * on destruction. Questions about the selection are answered straight from public fields, so a
 * test fills these before it starts a job. Calls that change state update a current value, a
 * counter or a list, which the test reads afterwards. Control returns to the test in the middle of
 * a job only through OnProcessMessages.
 */
#pragma once

#include "jobs/JobWindow.h"

#include <functional>
#include <string>
#include <vector>

// A main window for the jobs alone: the selection is set by the test, and every change of the
// busy state, the progress bar and the cancel flag is recorded.
class TFakeJobWindow : public TJobWindow {
public:
    TFakeJobWindow() { SetMainJobWindow(this); }
    // A copy would not be registered, yet its destructor would still pass null and so unregister
    // the original.
    TFakeJobWindow(const TFakeJobWindow&) = delete;
    TFakeJobWindow& operator=(const TFakeJobWindow&) = delete;
    ~TFakeJobWindow() override { SetMainJobWindow(nullptr); }

    TPrinterPage PrinterPage = TPrinterPage::IpPrinter;
    TJobPage JobPage = TJobPage::PrintFile;
    std::string PrinterName, Address, Macro, FileName;
    int Lpt = 0;

    bool Busy = false;
    int BusyEntered = 0, BusyLeft = 0;
    bool Cancel = false;
    std::vector<int> Progress;
    std::vector<bool> Answers; // ConfirmCancel answers, Yes = true; No when none is left
    int Questions = 0;
    int MessageRounds = 0;
    std::function<void()> OnProcessMessages;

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
        // A flag, not a depth: after two enters and one leave Busy is false, while the counts read
        // 2 and 1.
        Busy = false;
        ++BusyLeft;
    }
    bool CancelRequested() const override { return Cancel; }
    void SetCancelRequested(bool requested) override { Cancel = requested; }
    void SetProgress(int percent) override { Progress.push_back(percent); }
    void ProcessMessages() override {
        // Counted before the callback runs, so the callback sees 1 in the first round and can,
        // say, set Cancel in a chosen one.
        ++MessageRounds;
        if (OnProcessMessages)
            OnProcessMessages();
    }
    bool ConfirmCancel() override {
        ++Questions;
        if (Answers.empty())
            return false;
        // Answers are used up from the front: {false, true} gives No, then Yes, then No again,
        // with Questions at 3.
        const bool yes = Answers.front();
        Answers.erase(Answers.begin());
        return yes;
    }
};
