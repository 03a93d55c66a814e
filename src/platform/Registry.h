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
    // The Windows error code of the last OpenKey or ReadString: 0, ERROR_FILE_NOT_FOUND for a
    // key or value that does not exist, another code when the store could not be asked (another
    // program holds its lock, it cannot be read). Only the last tells nothing about what is
    // stored.
    int32_t LastError() const { return FLastError; }

private:
    TRootKey FRootKey = TRootKey::HKEY_LOCAL_MACHINE;
    TRegKey FCurrentKey = 0;
    int32_t FLastError = 0;
};
