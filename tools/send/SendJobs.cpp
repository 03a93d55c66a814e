#include "SendJobs.h"

#include "SendStatus.h"
#include "SpoolerProof.h"
#include "Terminal.h"
#include "destinations/ForwardingDestination.h"
#include "destinations/PjlPrinter.h"

#include "destinations/PrinterIP.h"
#include "jobs/PrintRun.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/UntypedFile.h"
#include "ports/Port.h"

#include <algorithm>
#include <filesystem>

namespace {

// Forwards to the destination of a run and notes whether it opened (a run whose destination
// does not open returns normally, having sent nothing) and how many bytes it took.
class TOpenNotingDestination final : public TForwardingDestination {
public:
    TOpenNotingDestination(std::unique_ptr<TPrinterObj> destination, bool& opened,
                           std::function<void(int32_t)> taken)
        : TForwardingDestination(std::move(destination)), FOpened(opened),
          FTaken(std::move(taken)) {}

    bool Open() override { return FOpened = TForwardingDestination::Open(); }
    void Write(const void* buffer, int32_t count, int32_t& done) override {
        TForwardingDestination::Write(buffer, count, done);
        if (FTaken)
            FTaken(done);
    }

private:
    bool& FOpened;
    std::function<void(int32_t)> FTaken;
};

void Report(std::FILE* errors, const std::string& text) {
    std::fprintf(errors, "kestrolyn-send: %s\n", WithFullStop(text).c_str());
}

// The window's texts of a network printer name the address it connected to, without the port
// and perhaps not as the user wrote it; the user needs the printer they typed ("IP:host:port").
std::string PrinterNamed(const TSendTarget& target, const std::string& typed,
                         const std::exception& error) {
    const bool printers = dynamic_cast<const EPortError*>(&error) != nullptr ||
                          dynamic_cast<const EPrinterError*>(&error) != nullptr;
    return printers && target.Kind == TSendTarget::TKind::Network ? typed + ": " : std::string();
}

// With --check or --confirm, a network or device printer is talked to in PJL around the job;
// none for a spooler printer, whose scheduler answers instead.
std::unique_ptr<TPrinterObj> CreatePjlDestination(const TSendRequest& request, bool& opened,
                                                  std::FILE* errors,
                                                  std::function<void(int32_t)> taken) {
    if ((!request.Check && !request.Confirm) || request.Target.Kind == TSendTarget::TKind::Spooler)
        return nullptr;
    auto printer = std::make_unique<TPjlPrinter>(
        std::make_unique<TPrinterIP>(PortNameOf(request.Target)), PjlOptionsFor(request, errors));
    return std::make_unique<TOpenNotingDestination>(std::move(printer), opened, std::move(taken));
}

// The one line a confirmed job gets: how far it is known to have come.
int ReportGrade(const TJobOutcome& outcome, const std::string& prefix, std::FILE* errors) {
    if (outcome.Grade == TJobGrade::Printed) {
        std::string text = prefix + GradeName(outcome.Grade);
        if (outcome.Pages >= 0)
            text +=
                ", " + std::to_string(outcome.Pages) + (outcome.Pages == 1 ? " page" : " pages");
        Report(errors, text);
        return SendDelivered;
    }
    Report(errors, prefix + GradeName(outcome.Grade) + ", " +
                       (outcome.Detail.empty() ? "not confirmed" : outcome.Detail));
    return SendUnconfirmed;
}

// One run of the job the window has selected; the exit status.
int RunOne(const TSendRequest& request, TConsoleJobWindow& window, std::FILE* errors,
           const std::function<bool()>& interrupted) {
    const TSendTarget& target = request.Target;
    bool opened = false;
    std::optional<TJobOutcome> outcome;
    try {
        const std::function<void(int32_t)> taken = [&window](int32_t n) { window.AddTaken(n); };
        std::unique_ptr<TPrinterObj> pjl = CreatePjlDestination(request, opened, errors, taken);
        outcome = RunPrintJob(window, pjl ? std::move(pjl)
                                          : CreateSendDestination(target, window, opened, taken));
        if (outcome && target.Kind == TSendTarget::TKind::Spooler)
            return FinishSpoolerJob(request, *outcome, stdout, errors);
    } catch (const EInOutError& error) {
        // The file's error does not name the file; among several, the user needs to know which.
        Report(errors, window.FileLabel() + ": " + error.Message());
        return ExitStatusFor(error, interrupted());
    } catch (const std::exception& error) {
        Report(errors, PrinterNamed(target, request.Destination, error) + error.what());
        return ExitStatusFor(error, interrupted());
    }
    if (!opened) {
        Report(errors, "Cannot open the printer " + target.Name);
        return SendPrinterError;
    }
    if (request.Confirm && outcome && target.Kind != TSendTarget::TKind::Spooler) {
        const bool several = !request.Macro && request.Files.size() > 1;
        return ReportGrade(*outcome, several ? window.FileLabel() + ": " : "", errors);
    }
    return SendDelivered;
}

} // namespace

// Every file is checked before the first job, as lp does: a typo in the fifth name must not leave
// four jobs printed and the rest not. A regular file is opened and closed again; a pipe, a FIFO
// or a device only has to exist, since opening and closing its reading end could end its
// writer.
int CheckFiles(const std::vector<std::string>& files, std::FILE* errors) {
    for (const std::string& operand : files) {
        const std::string name = operand == "-" ? StandardInputPath() : operand;
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(name, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            continue;
        try {
            TUntypedFile file;
            file.Open(name);
        } catch (const EInOutError& e) {
            Report(errors, ShownFileName(operand) + ": " + e.Message());
            return SendFileError;
        }
    }
    return SendDelivered;
}

TPjlPrinterOptions PjlOptionsFor(const TSendRequest& request, std::FILE* errors) {
    TPjlPrinterOptions options;
    options.Check = request.Check;
    options.Force = request.Force;
    options.Confirm = request.Confirm;
    options.AnswerLimit = request.AnswerBound;
    options.ConfirmLimit = request.ConfirmBound;
    options.Notice = [errors](const std::string& text) { Report(errors, text); };
    return options;
}

int ExitStatusFor(const std::exception& error, bool interrupted) {
    if (interrupted)
        return SendCanceled;
    if (dynamic_cast<const EPrinterNeedsAttention*>(&error))
        return SendNeedsAttention;
    if (dynamic_cast<const EInOutError*>(&error))
        return SendFileError;
    if (dynamic_cast<const EPortError*>(&error) || dynamic_cast<const EPrinterError*>(&error))
        return SendPrinterError;
    if (dynamic_cast<const EConvertError*>(&error))
        return SendUsage;
    return SendFailed;
}

std::unique_ptr<TPrinterObj> CreateSendDestination(const TSendTarget& target,
                                                   const TJobWindow& window, bool& opened,
                                                   std::function<void(int32_t)> taken) {
    std::unique_ptr<TPrinterObj> destination = target.Kind == TSendTarget::TKind::Device
                                                   ? std::make_unique<TPrinterIP>(target.Name)
                                                   : CreateDestination(window);
    if (!destination)
        return nullptr;
    return std::make_unique<TOpenNotingDestination>(std::move(destination), opened,
                                                    std::move(taken));
}

int SendRequested(const TSendRequest& request, TConsoleJobWindow& window, std::FILE* errors,
                  const std::function<bool()>& interrupted) {
    const size_t runs = request.Macro ? 1 : request.Files.size();
    if (!request.Macro) {
        if (const int status = CheckFiles(request.Files, errors))
            return status;
    }
    if (request.Check && request.Target.Kind == TSendTarget::TKind::Spooler) {
        if (const int status = CheckSpoolerPrinter(request.Target.Name, request.Force, errors))
            return status;
    }
    // A job the spooler holds is no failure: the next one is sent, and the status says so.
    int held = SendDelivered;
    for (size_t i = 0; i < runs; ++i) {
        // A signal before a run: it does not start.
        if (interrupted()) {
            Report(errors, "Canceled by user");
            return SendCanceled;
        }
        if (request.Macro)
            window.SelectMacro(request.MacroText);
        else
            window.SelectFile(request.Files[i]);
        const int status = RunOne(request, window, errors, interrupted);
        if (status == SendQueued || status == SendUnconfirmed) {
            held = std::max(held, status);
            continue;
        }
        if (status != SendDelivered) {
            // Of a batch, the user needs to know which files the printer has and which not.
            if (runs > 1)
                std::fprintf(errors, "kestrolyn-send: %zu of %zu files delivered; stopped at %s.\n",
                             i, runs, ShownFileName(request.Files[i]).c_str());
            return status;
        }
    }
    return held;
}
