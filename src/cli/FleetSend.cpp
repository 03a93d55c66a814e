#include "FleetSend.h"

#include "SendJobs.h"
#include "SendStatus.h"
#include "jobs/Fleet.h"
#include "jobs/FleetRecord.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

// The exit status of one result; 0 for a job that was not sent, whose cause is counted where
// it happened (the cancel, or the printer's failed job before it).
int StatusOf(const TFleetResult& result, const TSendRequest& request, bool interrupted) {
    switch (result.Grade) {
    case TJobGrade::Printed:
        return SendDelivered;
    case TJobGrade::Delivered:
        // The scheduler's completion confirms a spooler's job; a printer's END makes it Printed.
        return request.Confirm && !result.Outcome.Confirmed ? SendUnconfirmed : SendDelivered;
    case TJobGrade::Queued:
        return SendQueued;
    case TJobGrade::Failed:
        break;
    }
    if (!result.Exception)
        return interrupted ? SendCanceled : SendDelivered;
    try {
        std::rethrow_exception(result.Exception);
    } catch (const std::exception& error) {
        return ExitStatusFor(error, interrupted);
    } catch (...) {
        return interrupted ? SendCanceled : SendFailed;
    }
}

int Worse(int a, int b) {
    return FleetExitRank(b) > FleetExitRank(a) ? b : a;
}

struct TWidths {
    size_t Destination = 0, File = 0;
};

std::string Padded(std::string text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// "DESTINATION  FILE  GRADE  BYTES  SECONDS  ERROR", in columns.
std::string ResultLine(const TFleetResult& result, const TWidths& widths) {
    char figures[64];
    std::snprintf(figures, sizeof figures, "%-9s  %12lld  %8.2f s", GradeName(result.Grade),
                  static_cast<long long>(result.Bytes),
                  static_cast<double>(result.Time.count()) / 1000);
    std::string line = Padded(result.Destination, widths.Destination) + "  " +
                       Padded(result.Job.Name(), widths.File) + "  " + figures;
    if (!result.Error.empty())
        line += "  " + WithFullStop(result.Error);
    else if (!result.Outcome.Detail.empty())
        line += "  " + WithFullStop(result.Outcome.Detail);
    return line + "\n";
}

std::string Summary(const std::vector<TFleetResult>& results, size_t printers) {
    std::array<size_t, 4> byGrade{};
    size_t notSent = 0;
    for (const TFleetResult& result : results) {
        ++byGrade.at(static_cast<size_t>(result.Grade));
        notSent += result.Started ? 0 : 1;
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "%zu job%s to %zu printer%s: %zu printed, %zu delivered, %zu queued, %zu "
                  "failed (%zu of them not sent)\n",
                  results.size(), results.size() == 1 ? "" : "s", printers,
                  printers == 1 ? "" : "s", byGrade[static_cast<size_t>(TJobGrade::Printed)],
                  byGrade[static_cast<size_t>(TJobGrade::Delivered)],
                  byGrade[static_cast<size_t>(TJobGrade::Queued)],
                  byGrade[static_cast<size_t>(TJobGrade::Failed)], notSent);
    return text;
}

// Each printer reads every FILE anew: a pipe or FIFO could be read only once.
void CheckFilesReadTwice(const TSendRequest& request) {
    if (request.Destinations.size() < 2)
        return;
    for (const std::string& name : request.Files) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(name, error))
            throw EUsageError("FILE '" + name +
                              "' is not a regular file; each printer of several reads it anew");
    }
}

} // namespace

int FleetExitRank(int status) {
    // From the least to the worst: a job delivered (0); delivered but not confirmed (6); held by
    // a spooler (7); not sent to a printer that needs attention (8) or does not declare the
    // file's language (9); failed for a file (3), the
    // printer (4) or anything else (1); the command line (2); cancelled (5), which leaves
    // printers with and without their jobs.
    static constexpr std::array<int, 10> order = {
        SendDelivered, SendUnconfirmed,  SendQueued, SendNeedsAttention, SendLanguageNotDeclared,
        SendFileError, SendPrinterError, SendFailed, SendUsage,          SendCanceled};
    const auto at = std::find(order.begin(), order.end(), status);
    return at == order.end() ? static_cast<int>(order.size())
                             : static_cast<int>(at - order.begin());
}

int SendToFleet(const TSendRequest& request, const TFleetConsole& console,
                const std::function<bool()>& interrupted) {
    if (!request.Macro) {
        if (const int status = CheckFiles(request.Files, console.Errors))
            return status;
        try {
            CheckFilesReadTwice(request);
        } catch (const EUsageError& error) {
            std::fprintf(console.Errors, "kestrolyn-send: %s\n", error.Message().c_str());
            return SendUsage;
        }
    }
    std::unique_ptr<TFleetJournal> journal;
    if (!request.Journal.empty()) {
        try {
            journal = std::make_unique<TFleetJournal>(request.Journal);
        } catch (const EInOutError& error) {
            std::fprintf(console.Errors, "kestrolyn-send: %s: %s\n", request.Journal.c_str(),
                         WithFullStop(error.Message()).c_str());
            return SendFileError;
        }
    }
    TFleetPlan plan;
    plan.Destinations = request.Destinations;
    // Each printer of the fleet is checked and confirmed as a single one would be.
    plan.Targets = request.Targets;
    plan.Proof = ProofFor(request, console.Errors);
    plan.Parallel = request.Parallel;
    // Only the JSON lines and the journal show the hash.
    plan.HashBytes = request.Json || journal;
    TWidths widths;
    for (const std::string& name : request.Destinations)
        widths.Destination = std::max(widths.Destination, name.size());
    if (request.Macro)
        plan.Jobs.push_back(TJobRequest::Macro(request.MacroText));
    for (const std::string& file : request.Files)
        plan.Jobs.push_back(JobOfOperand(file));
    for (const TJobRequest& job : plan.Jobs)
        widths.File = std::max(widths.File, job.Name().size());
    std::string journalError;
    plan.OnResult = [&](const TFleetResult& result) {
        if (request.Json)
            std::fprintf(console.Out, "%s\n", FleetResultJson(result).c_str());
        else if (console.Live)
            std::fputs(ResultLine(result, widths).c_str(), console.Out);
        std::fflush(console.Out);
        if (journal && journalError.empty()) {
            try {
                journal->Record(result);
            } catch (const EInOutError& error) {
                journalError = error.Message();
            }
        }
    };
    TFleet fleet(plan);
    const std::vector<TFleetResult> results = fleet.Run();
    const bool canceled = interrupted() || fleet.Canceled();
    int status = SendDelivered;
    for (const TFleetResult& result : results)
        status = Worse(status, StatusOf(result, request, canceled));
    if (!request.Json) {
        if (console.Live)
            std::fputs("\n", console.Out);
        for (const TFleetResult& result : results)
            std::fputs(ResultLine(result, widths).c_str(), console.Out);
        std::fputs(Summary(results, request.Destinations.size()).c_str(), console.Out);
    }
    if (!journalError.empty()) {
        // The journal is what tells which printers need a job again: one that lost lines fails.
        std::fprintf(console.Errors, "kestrolyn-send: %s: %s\n", request.Journal.c_str(),
                     WithFullStop(journalError).c_str());
        status = Worse(status, SendFailed);
    }
    if (std::fflush(console.Out) != 0)
        status = Worse(status, SendFailed);
    return status;
}
