#include "CapturePrinter.h"

#include <gtest/gtest.h>

TCapturePrinter::TCapturePrinter(const TCaptureOptions& options) {
    if (!FStage.Problem().empty()) {
        ADD_FAILURE() << FStage.Problem();
        return;
    }
    const std::string settings =
        "end=" + std::to_string(static_cast<int>(options.EveryConnection.End)) +
        " after=" + std::to_string(options.EveryConnection.After) +
        " endatonce=" + std::to_string(options.EndAtOnce ? 1 : 0) +
        " slowms=" + std::to_string(options.SlowReadMs) +
        " slowbytes=" + std::to_string(options.SlowReadBytes) +
        " paused=" + std::to_string(options.Paused ? 1 : 0);
    FPrinter = FStage.StartPrinter(options.ResetFirstAfter, settings);
}

bool TCapturePrinter::WaitForJobs(size_t count, std::chrono::milliseconds limit) {
    return FStage.WaitForJobs(FPrinter, count, static_cast<int>(limit.count())) >= count;
}

bool TCapturePrinter::WaitForConnections(size_t count, std::chrono::milliseconds limit) {
    return FStage.WaitForConnections(FPrinter, count, static_cast<int>(limit.count())) >= count;
}

std::vector<std::string> TCapturePrinter::Jobs() {
    std::vector<std::string> jobs;
    const size_t count = JobCount();
    for (size_t i = 0; i < count; ++i)
        jobs.push_back(FStage.Job(FPrinter, i));
    return jobs;
}

std::string TCapturePrinter::Job(size_t index) {
    return index < JobCount() ? FStage.Job(FPrinter, index) : std::string();
}

size_t TCapturePrinter::JobCount() {
    return FStage.WaitForJobs(FPrinter, 0, 0);
}

size_t TCapturePrinter::ConnectionCount() {
    return FStage.Connections(FPrinter);
}

void TCapturePrinter::SetPaused(bool paused) {
    FStage.Pause(FPrinter, paused);
}
