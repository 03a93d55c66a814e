/*
 * Runs capture printers as objects in this process and files each under the port it reports. That
 * port is the handle for every later call, and one that StartPrinter never returned makes the
 * map's at() throw std::out_of_range.
 */
#include "CapturePrinter.h"
#include "contract/Stages.h"

#include <map>

// The socket stage on POSIX: capture printers of the test's own process.
namespace {

class TPosixSocketStage final : public ISocketStage {
public:
    uint16_t StartPrinter(TStagePrinterOptions options) override {
        TCaptureOptions capture;
        capture.Paused = options.Paused;
        capture.ResetFirstAfter = options.ResetAfter;
        auto printer = std::make_unique<TCapturePrinter>(capture);
        const uint16_t port = printer->Port();
        FPrinters[port] = std::move(printer);
        return port;
    }
    // The entry stays in the map, so later calls with this port still find the object.
    void StopPrinter(uint16_t port) override { FPrinters.at(port)->Stop(); }
    bool WaitForJobs(uint16_t port, size_t jobs) override {
        return FPrinters.at(port)->WaitForJobs(jobs);
    }
    std::string Job(uint16_t port, size_t index) override { return FPrinters.at(port)->Job(index); }
    size_t Connections(uint16_t port) override { return FPrinters.at(port)->ConnectionCount(); }

private:
    std::map<uint16_t, std::unique_ptr<TCapturePrinter>> FPrinters;
};

} // namespace

std::unique_ptr<ISocketStage> MakeSocketStage() {
    return std::make_unique<TPosixSocketStage>();
}
