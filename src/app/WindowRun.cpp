#include "WindowRun.h"

#include "destinations/DestinationFactory.h"
#include "jobs/PrintRun.h"

std::optional<TDestinationName> SelectedDestination(const TJobWindow& window) {
    switch (window.ActivePrinterPage()) {
    case TPrinterPage::WindowsPrinter:
        return TDestinationName::Spooler(window.WindowsPrinterName());
    case TPrinterPage::IpPrinter:
        // Not checked here: an address the port cannot take fails at the first Write.
        return TDestinationName::Network(window.IpAddress());
    case TPrinterPage::LptPrinter: {
        const int index = window.LptIndex();
        if (index < 0 || index > 1)
            return std::nullopt;
        return TDestinationName::Lpt(index);
    }
    case TPrinterPage::MultiPrinter:
        break;
    }
    return std::nullopt;
}

TJobRequest SelectedJob(const TJobWindow& window) {
    return window.ActiveJobPage() == TJobPage::InvokeMacro
               ? TJobRequest::Macro(window.MacroText())
               : TJobRequest::File(window.FileNameToPrint());
}

std::optional<TJobOutcome> RunPrintJob(TJobWindow& window) {
    const std::optional<TDestinationName> destination = SelectedDestination(window);
    // Building a destination only keeps its name: nothing is opened before the run starts.
    return RunPrintJob(window, destination ? CreateDestination(*destination) : nullptr);
}

std::optional<TJobOutcome> RunPrintJob(TJobWindow& window,
                                       std::unique_ptr<TPrinterObj> destination) {
    window.EnterBusyState();
    std::optional<TJobOutcome> outcome;
    try {
        outcome = RunPrint(SelectedJob(window), std::move(destination), window);
    } catch (...) {
        window.LeaveBusyState();
        throw;
    }
    window.LeaveBusyState();
    return outcome;
}
