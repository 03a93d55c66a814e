#include "contract/Stages.h"
#include "support/TempRegistry.h"

#include <filesystem>

// The registry stage on POSIX: a store file of the test's own (KESTROLYN_REGISTRY), written
// and read with SQLite past the layer under test.
namespace {

class TPosixRegistryStage final : public IRegistryStage {
public:
    std::string Key() const override { return "SOFTWARE\\Quillmar\\Kestrolyn\\Contract"; }
    void PutRaw(const std::string& key, const std::string& name, uint32_t type,
                const std::string& data) override {
        FStore.Put(key, name, static_cast<int>(type), data);
    }
    std::pair<uint32_t, std::string> GetRaw(const std::string& key,
                                            const std::string& name) override {
        const int type = FStore.StoredType(key, name);
        if (type < 0)
            return {REG_NONE, "(missing)"};
        return {static_cast<uint32_t>(type), FStore.Stored(key, name)};
    }
    bool KeyExists(const std::string& key) override {
        return std::filesystem::exists(FStore.Path()) && FStore.HasKey(key);
    }

private:
    TTempRegistry FStore;
};

} // namespace

std::unique_ptr<IRegistryStage> MakeRegistryStage() {
    return std::make_unique<TPosixRegistryStage>();
}
