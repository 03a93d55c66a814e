#include "contract/Stages.h"
#include "support/TempDir.h"
#include "support/TestDevices.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// The device stage on POSIX: the device is a path in a temporary folder, a file there or a
// FIFO with a reader of the stage's own.
namespace {

// Reads a FIFO on a thread of its own as bytes come, until it is destroyed.
class TReadingFifo {
public:
    explicit TReadingFifo(const std::string& path) : FFifo(path) {
        FThread = std::thread([this] {
            while (!FStop) {
                pollfd p{FFifo.Descriptor(), POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0)
                    continue;
                const std::string got = FFifo.Read(65536);
                const std::lock_guard guard(FMutex);
                FBytes += got;
                FArrived.notify_all();
            }
        });
    }
    TReadingFifo(const TReadingFifo&) = delete;
    TReadingFifo& operator=(const TReadingFifo&) = delete;
    ~TReadingFifo() {
        FStop = true;
        FThread.join();
    }
    // What was read, once at least least bytes came or ten seconds passed.
    std::string Bytes(size_t least) {
        std::unique_lock lock(FMutex);
        FArrived.wait_for(lock, std::chrono::seconds(10), [&] { return FBytes.size() >= least; });
        return FBytes;
    }

private:
    TFifoReader FFifo;
    std::atomic<bool> FStop = false;
    std::mutex FMutex;
    std::condition_variable FArrived;
    std::string FBytes;
    std::thread FThread;
};

class TPosixDeviceStage final : public IDeviceStage {
public:
    std::string Device(TDeviceKind kind) override {
        FReading.reset();
        FStalled.reset();
        FKind = kind;
        const std::string name = "device" + std::to_string(++FDevices);
        FPath = FDir.Path(name);
        if (kind == TDeviceKind::File)
            FDir.Write(name, "");
        else if (kind == TDeviceKind::Fifo)
            FReading.emplace(FPath);
        else if (kind == TDeviceKind::StalledFifo)
            FStalled.emplace(FPath);
        return FPath;
    }
    std::string Received(size_t least) override {
        if (FKind == TDeviceKind::File)
            return ReadWholeFile(FPath);
        return FReading ? FReading->Bytes(least) : std::string();
    }

private:
    TTempDir FDir;
    int FDevices = 0;
    TDeviceKind FKind = TDeviceKind::Missing;
    std::string FPath;
    std::optional<TReadingFifo> FReading;
    std::optional<TFifoReader> FStalled;
};

} // namespace

std::unique_ptr<IDeviceStage> MakeDeviceStage() {
    return std::make_unique<TPosixDeviceStage>();
}
