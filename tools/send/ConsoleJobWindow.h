#pragma once

#include "ProgressLine.h"
#include "SendArguments.h"
#include "jobs/JobWindow.h"

#include <cstdint>
#include <functional>
#include <string>

// A FILE operand as errors and the progress line show it: "-" is standard input.
std::string ShownFileName(const std::string& fileName);

// The print run's window for a console program: the selection comes from the command line,
// the progress bar is a line on the terminal, there is no message loop, and a cancel is asked
// for by a signal (Ctrl-C), which is its own confirmation. While it exists it is the program's
// main job window.
class TConsoleJobWindow final : public TJobWindow {
public:
    TConsoleJobWindow(TSendTarget target, TProgressLine& progress,
                      std::function<bool()> interrupted);
    ~TConsoleJobWindow() override;
    TConsoleJobWindow(const TConsoleJobWindow&) = delete;
    TConsoleJobWindow& operator=(const TConsoleJobWindow&) = delete;

    // The job of the next run. A fileName of "-" is standard input.
    void SelectFile(std::string fileName);
    void SelectMacro(std::string macroText);

    // A device other than LPT1 and LPT2 is none of the window's pages: it shows as the parallel
    // page with no port chosen (index -1), and its destination is built by the caller.
    TPrinterPage ActivePrinterPage() const override;
    TJobPage ActiveJobPage() const override { return FJobPage; }
    std::string WindowsPrinterName() const override;
    std::string IpAddress() const override;
    int LptIndex() const override { return FTarget.LptIndex; }
    std::string MacroText() const override { return FMacroText; }
    // The name the file job opens: standard input under its system's name.
    std::string FileNameToPrint() const override;
    // The file as the user knows it, for the progress line and the errors.
    std::string FileLabel() const { return ShownFileName(FFileName); }

    void EnterBusyState() override;
    void LeaveBusyState() noexcept override;
    bool CancelRequested() const override;
    void SetCancelRequested(bool requested) override { FCancelRequested = requested; }
    void SetProgress(int percent) override;
    // Bytes of the job the printer took.
    void AddTaken(int64_t bytes) { FProgress.Add(bytes); }
    void ProcessMessages() override {}
    // Whoever asked for the cancel (a signal) has confirmed it already.
    bool ConfirmCancel() override { return CancelRequested(); }

private:
    TSendTarget FTarget;
    TProgressLine& FProgress;
    std::function<bool()> FInterrupted;
    TJobPage FJobPage = TJobPage::PrintFile;
    std::string FFileName;
    std::string FMacroText;
    bool FCancelRequested = false;
};
