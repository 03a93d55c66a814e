/*
 * Answers a print run's questions from a target fixed at construction and a file or macro selected
 * before the run. The last selection sets the job page, and that decides whether EnterBusyState
 * looks for a file size or starts the progress line without one. The progress line is held by
 * reference and must outlive the window. A cancel comes either from a stored flag or from the
 * interrupted callback.
 */
#include "ConsoleJobWindow.h"

#include "Terminal.h"

#include <filesystem>
#include <system_error>

std::string ShownFileName(const std::string& fileName) {
    return fileName == "-" ? "standard input" : fileName;
}

TConsoleJobWindow::TConsoleJobWindow(TSendTarget target, TProgressLine& progress,
                                     std::function<bool()> interrupted)
    : FTarget(std::move(target)), FProgress(progress), FInterrupted(std::move(interrupted)) {
    SetMainJobWindow(this);
}

TConsoleJobWindow::~TConsoleJobWindow() {
    // Clears the registration without restoring an earlier window, so only one of these should
    // exist at a time.
    SetMainJobWindow(nullptr);
}

void TConsoleJobWindow::SelectFile(std::string fileName) {
    FJobPage = TJobPage::PrintFile;
    FFileName = std::move(fileName);
}

void TConsoleJobWindow::SelectMacro(std::string macroText) {
    FJobPage = TJobPage::InvokeMacro;
    FMacroText = std::move(macroText);
}

std::string TConsoleJobWindow::FileNameToPrint() const {
    return FFileName == "-" ? StandardInputPath() : FFileName;
}

TPrinterPage TConsoleJobWindow::ActivePrinterPage() const {
    switch (FTarget.Kind) {
    case TSendTarget::TKind::Network:
        return TPrinterPage::IpPrinter;
    case TSendTarget::TKind::Spooler:
        return TPrinterPage::WindowsPrinter;
    case TSendTarget::TKind::Lpt:
    case TSendTarget::TKind::Device:
        break;
    }
    return TPrinterPage::LptPrinter;
}

std::string TConsoleJobWindow::WindowsPrinterName() const {
    return FTarget.Kind == TSendTarget::TKind::Spooler ? FTarget.Name : std::string();
}

std::string TConsoleJobWindow::IpAddress() const {
    return FTarget.Kind == TSendTarget::TKind::Network ? FTarget.Name : std::string();
}

void TConsoleJobWindow::EnterBusyState() {
    if (FJobPage != TJobPage::PrintFile) {
        // A macro has no file to name or measure, hence the empty label and -1 for an unknown
        // size.
        FProgress.Start({}, -1);
        return;
    }
    // Only a regular file's size says how much will come; a pipe's or a device's does not.
    std::error_code error;
    const std::filesystem::path path = FileNameToPrint();
    // Both calls report through error instead of throwing. If the file disappears between them,
    // file_size fails and -1 is passed on below.
    const int64_t size = std::filesystem::is_regular_file(path, error)
                             ? static_cast<int64_t>(std::filesystem::file_size(path, error))
                             : -1;
    FProgress.Start(FileLabel(), error ? -1 : size);
}

void TConsoleJobWindow::LeaveBusyState() noexcept {
    FProgress.Erase();
}

// The callback may be empty, and calling an empty std::function would throw, so it is tested
// first.
bool TConsoleJobWindow::CancelRequested() const {
    // A signal stays: it ends this run and every one after it.
    return FCancelRequested || (FInterrupted && FInterrupted());
}

void TConsoleJobWindow::SetProgress(int /*percent*/) {
    // The line counts the bytes itself (AddTaken): a percentage of a pipe says nothing.
    FProgress.Show();
}
