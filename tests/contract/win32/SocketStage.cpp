/*
 * Passes each request for a capture printer on to the stage server and keeps the server's printer
 * records by port, so that tests name a printer by port alone. A port that StartPrinter did not
 * return makes the map's at() throw.
 */
#include "contract/Stages.h"
#include "support/Stage.h"

#include <gtest/gtest.h>
#include <map>

// The socket stage on Windows: capture printers the stage server runs beside Wine.
namespace {

class TWin32SocketStage final : public ISocketStage {
public:
    TWin32SocketStage() {
        // A failure added here does not stop the test; it marks it as failed with the reason.
        if (!FStage.Problem().empty())
            ADD_FAILURE() << FStage.Problem();
    }
    uint16_t StartPrinter(TStagePrinterOptions options) override {
        const TStage::TPrinter printer = FStage.StartPrinter(options.ResetAfter);
        if (options.Paused)
            FStage.Pause(printer, true);
        FPrinters[printer.Port] = printer;
        return printer.Port;
    }
    void StopPrinter(uint16_t port) override { FStage.Stop(FPrinters.at(port)); }
    bool WaitForJobs(uint16_t port, size_t jobs) override {
        // The server's answer is a count, so fewer jobs than asked for means false.
        return FStage.WaitForJobs(FPrinters.at(port), jobs) >= jobs;
    }
    std::string Job(uint16_t port, size_t index) override {
        return FStage.Job(FPrinters.at(port), index);
    }
    size_t Connections(uint16_t port) override { return FStage.Connections(FPrinters.at(port)); }

private:
    TStage FStage;
    std::map<uint16_t, TStage::TPrinter> FPrinters;
};

} // namespace

std::unique_ptr<ISocketStage> MakeSocketStage() {
    return std::make_unique<TWin32SocketStage>();
}
