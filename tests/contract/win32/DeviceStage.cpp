#include "contract/Stages.h"
#include "support/Stage.h"

#include <gtest/gtest.h>

// The device stage on Windows: LPT1 or LPT2 (a FIFO with a reader), which the stage server
// points at a file, a FIFO or nothing on the machine that runs Wine.
namespace {

class TWin32DeviceStage final : public IDeviceStage {
public:
    TWin32DeviceStage() {
        if (!FStage.Problem().empty())
            ADD_FAILURE() << FStage.Problem();
    }
    std::string Device(TDeviceKind kind) override {
        const char* const kinds[] = {"file", "fifo", "fifo-stalled", "missing"};
        FDevice = kind == TDeviceKind::Fifo ? "lpt2" : "lpt1";
        FStage.MapDevice(FDevice, kinds[static_cast<int>(kind)]);
        return FDevice == "lpt2" ? "LPT2" : "LPT1";
    }
    std::string Received(size_t least) override {
        return FStage.DeviceBytes(FDevice, least, least == 0 ? 0 : 10000);
    }

private:
    TStage FStage;
    std::string FDevice = "lpt1";
};

} // namespace

std::unique_ptr<IDeviceStage> MakeDeviceStage() {
    return std::make_unique<TWin32DeviceStage>();
}
