#include "contract/Stages.h"
#include "support/Stage.h"

#include <gtest/gtest.h>

// The device stage on Windows: LPT1, which the stage server points at a file, a FIFO or
// nothing on the machine that runs Wine.
namespace {

class TWin32DeviceStage final : public IDeviceStage {
public:
    TWin32DeviceStage() {
        if (!FStage.Problem().empty())
            ADD_FAILURE() << FStage.Problem();
    }
    std::string Device(TDeviceKind kind) override {
        const char* const kinds[] = {"file", "fifo", "fifo-stalled", "missing"};
        FStage.MapDevice("lpt1", kinds[static_cast<int>(kind)]);
        return "LPT1";
    }
    std::string Received(size_t least) override {
        return FStage.DeviceBytes("lpt1", least, least == 0 ? 0 : 10000);
    }

private:
    TStage FStage;
};

} // namespace

std::unique_ptr<IDeviceStage> MakeDeviceStage() {
    return std::make_unique<TWin32DeviceStage>();
}
