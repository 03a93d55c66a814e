#pragma once

#include "RegistryApi.h"

#include <string>

// The registry object the recent lists use: one key open at a time below the root.
class TRegistry {
public:
    enum class TRootKey { HKEY_LOCAL_MACHINE };

    TRegistry() = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    ~TRegistry() { CloseKey(); }

    void SetRootKey(TRootKey root) { FRootKey = root; }
    // False when the key cannot be opened (or created) with full access.
    bool OpenKey(const std::string& path, bool canCreate);
    void CloseKey() noexcept;
    // The text of a string value up to its first zero byte, unexpanded; empty when the value is
    // missing or empty. Raises ERegistryException for a value of another type.
    std::string ReadString(const std::string& name);
    // Stores text as REG_SZ with one zero byte after it.
    void WriteString(const std::string& name, const std::string& value);

private:
    TRootKey FRootKey = TRootKey::HKEY_LOCAL_MACHINE;
    TRegKey FCurrentKey = 0;
};
