#include "SendDiscover.h"

#include "SendJobs.h"

#include <algorithm>
#include <tuple>

namespace {

std::string DiscoveryFormColumn(const TDiscoveredPrinter& printer) {
    return printer.Note.empty() ? printer.Form : printer.Form + " (" + printer.Note + ")";
}

std::string PaddedColumn(std::string text, size_t width) {
    text.append(width > text.size() ? width - text.size() : 0, ' ');
    return text;
}

} // namespace

std::vector<std::string> DiscoveryLines(std::vector<TDiscoveredPrinter> printers) {
    const auto key = [](const TDiscoveredPrinter& p) {
        return std::tie(p.Form, p.Name, p.HostName, p.MakeAndModel, p.Note);
    };
    std::sort(printers.begin(), printers.end(),
              [&](const auto& a, const auto& b) { return key(a) < key(b); });
    // The same service on two interfaces resolves to the same printer twice.
    printers.erase(std::unique(printers.begin(), printers.end(),
                               [&](const auto& a, const auto& b) { return key(a) == key(b); }),
                   printers.end());
    size_t formWidth = 0, modelWidth = 1;
    for (const TDiscoveredPrinter& printer : printers) {
        formWidth = std::max(formWidth, DiscoveryFormColumn(printer).size());
        modelWidth = std::max(modelWidth, printer.MakeAndModel.size());
    }
    std::vector<std::string> lines;
    for (const TDiscoveredPrinter& printer : printers) {
        const std::string model = printer.MakeAndModel.empty() ? "-" : printer.MakeAndModel;
        lines.push_back(PaddedColumn(DiscoveryFormColumn(printer), formWidth) + "  " +
                        PaddedColumn(model, modelWidth) + "  \"" + printer.Name + "\" on " +
                        printer.HostName);
    }
    return lines;
}

int DiscoverPrinters(std::chrono::milliseconds bound, std::FILE* out, std::FILE* errors) {
    using TState = TDiscoveryOutcome::TState;
    const TDiscoveryOutcome outcome =
        DiscoverServices(PrinterServiceTypes(), TWaitBound::After(bound));
    switch (outcome.State) {
    case TState::NoDaemon:
    case TState::Failed:
        SayAsSend(errors, outcome.Problem);
        return SendPrinterError;
    case TState::Unsupported:
        SayAsSend(errors, outcome.Problem);
        return SendFailed;
    case TState::Abandoned:
        return SendCanceled;
    case TState::TimedOut:
    case TState::Complete:
        break;
    }
    std::vector<TDiscoveredPrinter> printers;
    for (const TDiscoveredService& service : outcome.Services) {
        if (std::optional<TDiscoveredPrinter> printer = DiscoveredPrinter(service))
            printers.push_back(std::move(*printer));
    }
    for (const std::string& line : DiscoveryLines(std::move(printers)))
        std::fprintf(out, "%s\n", line.c_str());
    if (outcome.State == TState::TimedOut) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(bound).count());
        SayAsSend(errors, std::string("The search ended after its ") + seconds +
                              " s; printers not yet resolved by then are not listed");
    }
    return std::fflush(out) == 0 ? SendDelivered : SendFailed;
}
