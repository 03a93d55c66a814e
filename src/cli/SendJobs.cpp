#include "SendJobs.h"

#include "SendStatus.h"
#include "Terminal.h"
#include "destinations/PjlPrinter.h"
#include "jobs/PrintRun.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/UntypedFile.h"
#include "ports/Port.h"

#include <algorithm>
#include <filesystem>

namespace {

// The window's texts of a network printer name the address it connected to, without the port
// and perhaps not as the user wrote it; the user needs the printer they typed ("IP:host:port").
std::string PrinterNamed(const TDestinationName& target, const std::string& typed,
                         const std::exception& error) {
    const bool printers = dynamic_cast<const EPortError*>(&error) != nullptr ||
                          dynamic_cast<const EPrinterError*>(&error) != nullptr;
    return printers && target.Kind == TDestinationName::TKind::Network ? typed + ": "
                                                                       : std::string();
}

// The one line a confirmed job gets: how far it is known to have come.
int ReportGrade(const TJobOutcome& outcome, const std::string& prefix, std::FILE* errors) {
    if (outcome.Grade == TJobGrade::Printed) {
        std::string text = prefix + GradeName(outcome.Grade);
        if (outcome.Pages >= 0)
            text +=
                ", " + std::to_string(outcome.Pages) + (outcome.Pages == 1 ? " page" : " pages");
        SayAsSend(errors, text);
        return SendDelivered;
    }
    SayAsSend(errors, prefix + GradeName(outcome.Grade) + ", " +
                          (outcome.Detail.empty() ? "not confirmed" : outcome.Detail));
    return SendUnconfirmed;
}

// What a spooler's job came to, as lp and lpstat would tell it: a job the spooler holds, and
// with --confirm the scheduler's verdict, each in its own line.
int ReportSpoolerOutcome(const TSendRequest& request, const TJobOutcome& outcome,
                         std::FILE* errors) {
    if (outcome.Grade == TJobGrade::Queued) {
        SayAsSend(errors, outcome.Detail);
        return SendQueued;
    }
    if (!request.Confirm)
        return SendDelivered;
    SayAsSend(errors, outcome.Detail);
    return outcome.Confirmed ? SendDelivered : SendUnconfirmed;
}

// The request id as lp gives it, the moment the scheduler took the job: a macro is data of no
// file, as lp counts its standard input.
TProofOptions ProofWithRequestIds(const TSendRequest& request, TConsoleObserver& observer,
                                  std::FILE* out, std::FILE* errors) {
    TProofOptions proof = ProofFor(request, errors);
    proof.OnSpooled = [&request, &observer, out](const std::string& id) {
        observer.Erase();
        std::fprintf(out, "request id is %s (%d file(s))\n", id.c_str(), request.Macro ? 0 : 1);
        std::fflush(out);
    };
    return proof;
}

// One run of the job; the exit status.
// fileLanguage: the job's, for the check of the languages the printer declares.
int RunOne(const TSendRequest& request, const TJobRequest& job, TPrinterLanguage fileLanguage,
           TConsoleObserver& observer, std::FILE* out, std::FILE* errors,
           const std::function<bool()>& interrupted) {
    const TDestinationName& target = request.Target;
    std::optional<TJobOutcome> outcome;
    try {
        observer.Start(job);
        TProofOptions proof = ProofWithRequestIds(request, observer, out, errors);
        proof.FileLanguage = fileLanguage;
        outcome = RunPrint(job, target, proof, observer);
        observer.Erase();
    } catch (const EInOutError& error) {
        observer.Erase();
        // The file's error does not name the file; among several, the user needs to know which.
        SayAsSend(errors, ShownFileName(job.Name()) + ": " + error.Message());
        return ExitStatusFor(error, interrupted());
    } catch (const std::exception& error) {
        observer.Erase();
        SayAsSend(errors, PrinterNamed(target, request.Destination, error) + error.what());
        return ExitStatusFor(error, interrupted());
    }
    if (!outcome) {
        SayAsSend(errors, "Cannot open the printer " + target.Name);
        return SendPrinterError;
    }
    if (target.Kind == TDestinationName::TKind::Spooler)
        return ReportSpoolerOutcome(request, *outcome, errors);
    if (request.Confirm) {
        const bool several = !request.Macro && request.Files.size() > 1;
        return ReportGrade(*outcome, several ? ShownFileName(job.Name()) + ": " : "", errors);
    }
    return SendDelivered;
}

} // namespace

// Every file is checked before the first job, as lp does: a typo in the fifth name must not leave
// four jobs printed and the rest not. A regular file is opened and closed again; a pipe, a FIFO
// or a device only has to exist, since opening and closing its reading end could end its
// writer.
void SayAsSend(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "kestrolyn-send: %s\n", WithFullStop(text).c_str());
}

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
            SayAsSend(errors, ShownFileName(operand) + ": " + e.Message());
            return SendFileError;
        }
    }
    return SendDelivered;
}

TProofOptions ProofFor(const TSendRequest& request, std::FILE* errors) {
    TProofOptions options;
    options.Check = request.Check;
    options.Force = request.Force;
    // Only a check asks the state; nothing is read ahead for a job that is not checked.
    options.Language = request.Check ? StatusLanguageOf(request) : TPrinterLanguage::Pjl;
    // A fleet's printers all get the first FILE; one printer's runs each set their own.
    if (request.Check && !request.Macro && !request.Files.empty())
        options.FileLanguage = FileLanguageOf(request.Files.front());
    options.Confirm = request.Confirm;
    options.AnswerLimit = request.AnswerBound;
    options.ConfirmLimit = request.ConfirmBound;
    options.Notice = [errors](const std::string& text) { SayAsSend(errors, text); };
    return options;
}

int ExitStatusFor(const std::exception& error, bool interrupted) {
    if (interrupted)
        return SendCanceled;
    if (dynamic_cast<const EPrinterNeedsAttention*>(&error))
        return SendNeedsAttention;
    if (dynamic_cast<const ELanguageNotDeclared*>(&error))
        return SendLanguageNotDeclared;
    if (dynamic_cast<const EInOutError*>(&error))
        return SendFileError;
    if (dynamic_cast<const EPortError*>(&error) || dynamic_cast<const EPrinterError*>(&error))
        return SendPrinterError;
    if (dynamic_cast<const EConvertError*>(&error))
        return SendUsage;
    return SendFailed;
}

int SendRequested(const TSendRequest& request, TConsoleObserver& observer, std::FILE* out,
                  std::FILE* errors, const std::function<bool()>& interrupted) {
    const size_t runs = request.Macro ? 1 : request.Files.size();
    if (!request.Macro) {
        if (const int status = CheckFiles(request.Files, errors))
            return status;
    }
    // A job the spooler holds is no failure: the next one is sent, and the status says so.
    int held = SendDelivered;
    for (size_t i = 0; i < runs; ++i) {
        // A signal before a run: it does not start.
        if (interrupted()) {
            SayAsSend(errors, "Canceled by user");
            return SendCanceled;
        }
        const TJobRequest job =
            request.Macro ? TJobRequest::Macro(request.MacroText) : JobOfOperand(request.Files[i]);
        const TPrinterLanguage language = request.Check && !request.Macro
                                              ? FileLanguageOf(request.Files[i])
                                              : TPrinterLanguage::Unknown;
        const int status = RunOne(request, job, language, observer, out, errors, interrupted);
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
