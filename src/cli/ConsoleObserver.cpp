#include "ConsoleObserver.h"

#include "Terminal.h"

#include <filesystem>
#include <system_error>

std::string ShownFileName(const std::string& fileName) {
    return fileName == "-" ? "standard input" : fileName;
}

TJobRequest JobOfOperand(const std::string& operand) {
    return operand == "-" ? TJobRequest::StandardInput(StandardInputPath())
                          : TJobRequest::File(operand);
}

TConsoleObserver::TConsoleObserver(TProgressLine& progress, std::function<bool()> interrupted)
    : FProgress(progress), FInterrupted(std::move(interrupted)) {}

void TConsoleObserver::Start(const TJobRequest& job) {
    if (job.IsMacro()) {
        FProgress.Start({}, -1);
        return;
    }
    // Only a regular file's size says how much will come; a pipe's or a device's does not.
    std::error_code error;
    const std::filesystem::path path = job.FileName;
    const int64_t size = std::filesystem::is_regular_file(path, error)
                             ? static_cast<int64_t>(std::filesystem::file_size(path, error))
                             : -1;
    FProgress.Start(ShownFileName(job.Name()), error ? -1 : size);
}

bool TConsoleObserver::CancelRequested() const {
    // A signal stays: it ends this run and every one after it.
    return FCancelRequested || (FInterrupted && FInterrupted());
}
