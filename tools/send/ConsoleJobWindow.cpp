#include "ConsoleJobWindow.h"

TConsoleJobWindow::TConsoleJobWindow(TSendTarget target, TProgressLine& progress,
                                     std::function<bool()> interrupted)
    : FTarget(std::move(target)), FProgress(progress), FInterrupted(std::move(interrupted)) {
    SetMainJobWindow(this);
}

TConsoleJobWindow::~TConsoleJobWindow() {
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
    FProgress.Start(FJobPage == TJobPage::PrintFile ? FFileName : std::string());
}

void TConsoleJobWindow::LeaveBusyState() noexcept {
    FProgress.Erase();
}

bool TConsoleJobWindow::CancelRequested() const {
    // A signal stays: it ends this run and every one after it.
    return FCancelRequested || (FInterrupted && FInterrupted());
}

void TConsoleJobWindow::SetProgress(int percent) {
    FProgress.Show(percent);
}
