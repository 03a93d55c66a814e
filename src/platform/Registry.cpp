#include "Registry.h"

#include "ErrorCodes.h"
#include "Exceptions.h"

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
    CloseKey();
    TRegKey key = 0;
    FLastError = RegistryApi().OpenKey(path, canCreate, key);
    if (FLastError != 0)
        return false;
    FCurrentKey = key;
    return true;
}

void TRegistry::CloseKey() noexcept {
    if (FCurrentKey != 0)
        RegistryApi().CloseKey(FCurrentKey);
    FCurrentKey = 0;
}

std::string TRegistry::ReadString(const std::string& name) {
    IRegistryApi& api = RegistryApi();
    uint32_t type = REG_NONE, size = 0;
    FLastError = api.QueryValueInfo(FCurrentKey, name, type, size);
    if (FLastError != 0)
        return {};
    if (size == 0)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException("Invalid data type for '" + name + "'");
    std::string data;
    if (api.QueryValueData(FCurrentKey, name, type, data) != 0)
        throw ERegistryException("Failed to get data for '" + name + "'");
    if (const auto zero = data.find('\0'); zero != std::string::npos)
        data.resize(zero);
    return data;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    std::string data = value;
    data.push_back('\0');
    if (RegistryApi().SetValue(FCurrentKey, name, REG_SZ, data) != 0)
        throw ERegistryException("Failed to set data for '" + name + "'");
}
