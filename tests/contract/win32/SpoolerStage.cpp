#include "contract/Stages.h"
#include "support/Stage.h"

// The spooler stage on Windows: Wine's spooler hands each document to the stage's private
// cupsd, whose raw queue KestrolynRaw the stage points at a capture printer of the test's own.
namespace {

class TWin32SpoolerStage final : public ISpoolerStage {
public:
    TWin32SpoolerStage() {
        if (!FStage.Problem().empty())
            return;
        FPrinter = FStage.StartPrinter();
        FStage.PointQueue(Queue(), FPrinter);
    }
    std::string Problem() const override { return FStage.Problem(); }
    bool MaySkip() const override { return false; }
    std::string Queue() const override { return "KestrolynRaw"; }
    bool WaitForJobs(size_t jobs) override {
        return FStage.WaitForJobs(FPrinter, jobs, 30000) >= jobs;
    }
    std::string Job(size_t index) override { return FStage.Job(FPrinter, index); }
    std::string LastJobTitle() override { return FStage.QueueJobs(Queue()).second; }

private:
    TStage FStage;
    TStage::TPrinter FPrinter;
};

} // namespace

std::unique_ptr<ISpoolerStage> MakeSpoolerStage() {
    return std::make_unique<TWin32SpoolerStage>();
}
