#include "CapturePrinter.h"
#include "contract/Stages.h"
#include "support/PrivateCupsd.h"

// The spooler stage on POSIX: a private scheduler with a raw queue whose device is a capture
// printer of the test's own.
namespace {

class TPosixSpoolerStage final : public ISpoolerStage {
public:
    TPosixSpoolerStage() {
        FProblem = FCupsd.Problem();
        if (FProblem.empty() && !FCupsd.AddRawQueue(Queue(), FPrinter.Port()))
            FProblem = "the raw queue could not be added";
    }
    std::string Problem() const override { return FProblem; }
    bool MaySkip() const override { return std::getenv("CI") == nullptr; }
    std::string Queue() const override { return "capture"; }
    bool WaitForJobs(size_t jobs) override { return FPrinter.WaitForJobs(jobs); }
    std::string Job(size_t index) override { return FPrinter.Job(index); }
    std::string LastJobTitle() override { return FCupsd.LastJobTitle(Queue()); }

private:
    TPrivateCupsd FCupsd;
    TCapturePrinter FPrinter;
    std::string FProblem;
};

} // namespace

std::unique_ptr<ISpoolerStage> MakeSpoolerStage() {
    return std::make_unique<TPosixSpoolerStage>();
}
