#pragma once

#include "ProgressLine.h"
#include "jobs/JobObserver.h"
#include "jobs/JobRequest.h"

#include <cstdint>
#include <functional>
#include <string>

// A FILE operand as errors and the progress line show it: "-" is standard input.
std::string ShownFileName(const std::string& fileName);

// The job a FILE operand names: "-" is standard input, under the name it opens as here.
TJobRequest JobOfOperand(const std::string& operand);

// How kestrolyn-send follows a job: the progress is a line on the terminal counting the bytes
// the printer acknowledged, there is no message loop, and a cancel is asked for by a signal
// (Ctrl-C), which is its own confirmation.
class TConsoleObserver final : public IJobObserver {
public:
    TConsoleObserver(TProgressLine& progress, std::function<bool()> interrupted);

    // The progress line of the job about to run, named as the user knows it.
    void Start(const TJobRequest& job);
    // The line erased, at the end of a job or before another line is written.
    void Erase() noexcept { FProgress.Erase(); }

    // The line counts the bytes itself: a percentage of a pipe says nothing.
    void SetProgress(int /*percent*/) override { FProgress.Show(); }
    void BytesTaken(int32_t count) override { FProgress.Add(count); }
    void BytesAcknowledged(int64_t total) override { FProgress.Acknowledge(total); }
    void WaitingForPrinter() override { FProgress.WaitForPrinter(); }
    void ProcessMessages() override {}
    bool CancelRequested() const override;
    void SetCancelRequested(bool requested) override { FCancelRequested = requested; }
    // Whoever asked for the cancel (a signal) has confirmed it already.
    bool ConfirmCancel() override { return CancelRequested(); }

private:
    TProgressLine& FProgress;
    std::function<bool()> FInterrupted;
    bool FCancelRequested = false;
};
