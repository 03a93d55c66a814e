// The registry string reader with random value types and bytes: it returns the text up to the
// first zero byte of a string value, treats empty values as empty, and raises only the
// registry error with its two messages.
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <string>

namespace {

class TFuzzedValue final : public IRegistryApi {
public:
    uint32_t Type = 0;
    std::string Data;
    bool Missing = false;
    bool DataFails = false;

    int32_t OpenKey(const std::string&, bool, TRegKey& key) override {
        key = 1;
        return 0;
    }
    int32_t QueryValueInfo(TRegKey, const std::string&, uint32_t& type, uint32_t& size) override {
        if (Missing)
            return ERROR_FILE_NOT_FOUND;
        type = Type;
        size = static_cast<uint32_t>(Data.size());
        return 0;
    }
    int32_t QueryValueData(TRegKey, const std::string&, uint32_t& type,
                           std::string& data) override {
        if (DataFails)
            return ERROR_CANTREAD;
        type = Type;
        data = Data;
        return 0;
    }
    int32_t SetValue(TRegKey, const std::string&, uint32_t, const std::string&) override {
        return 0;
    }
    int32_t CloseKey(TRegKey) override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    TFuzzedValue value;
    value.Type = data[0] & 7;
    value.Missing = (data[1] & 1) != 0;
    value.DataFails = (data[1] & 2) != 0;
    value.Data.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    const TScopedBackend<IRegistryApi> inUse(value);
    TRegistry registry;
    registry.OpenKey("SOFTWARE\\Quillmar\\Kestrolyn\\PortList", false);
    const bool isString = value.Type == REG_SZ || value.Type == REG_EXPAND_SZ;
    try {
        const std::string text = registry.ReadString("3");
        const bool empty = value.Missing || value.Data.empty();
        if (!empty && (!isString || value.DataFails))
            std::abort();
        const std::string expected =
            empty ? std::string() : value.Data.substr(0, value.Data.find('\0'));
        if (text != expected)
            std::abort();
    } catch (const ERegistryException& e) {
        const bool wrongType = !isString && !value.Missing && !value.Data.empty();
        const bool failedRead =
            isString && value.DataFails && !value.Missing && !value.Data.empty();
        if (!(wrongType && e.Message() == "Invalid data type for '3'") &&
            !(failedRead && e.Message() == "Failed to get data for '3'"))
            std::abort();
    }
    registry.CloseKey();
    return 0;
}
