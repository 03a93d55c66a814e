#pragma once

#include "platform/ErrorCodes.h"
#include "platform/RegistryApi.h"

// The real registry store, with a write that fails on demand.
class TFailingRegistry : public IRegistryApi {
public:
    std::string FailSetOf;  // a SetValue of this name fails
    std::string FailDataOf; // reading the data of this name fails after its size
    int OpenKeys = 0, ClosedKeys = 0;

    int32_t OpenKey(const std::string& path, bool create, TRegKey& key) override {
        const int32_t rc = Real().OpenKey(path, create, key);
        OpenKeys += rc == 0;
        return rc;
    }
    int32_t QueryValueInfo(TRegKey key, const std::string& name, uint32_t& type,
                           uint32_t& size) override {
        return Real().QueryValueInfo(key, name, type, size);
    }
    int32_t QueryValueData(TRegKey key, const std::string& name, uint32_t& type,
                           std::string& data) override {
        if (name == FailDataOf)
            return ERROR_CANTREAD;
        return Real().QueryValueData(key, name, type, data);
    }
    int32_t SetValue(TRegKey key, const std::string& name, uint32_t type,
                     const std::string& data) override {
        if (name == FailSetOf)
            return ERROR_CANTWRITE;
        return Real().SetValue(key, name, type, data);
    }
    int32_t CloseKey(TRegKey key) override {
        ++ClosedKeys;
        return Real().CloseKey(key);
    }

private:
    static IRegistryApi& Real() { return TRegistryBackend::Real(); }
    TScopedBackend<IRegistryApi> FInUse{*this}; // the one in use while it lives
};
