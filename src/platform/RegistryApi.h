#pragma once

#include "Backend.h"

#include <cstdint>
#include <string>

// A registry interface shaped like the Windows one, over a store standing for
// HKEY_LOCAL_MACHINE. Results are Windows error codes (0 = success). Key paths are compared
// without regard to letter case. Tests may install a fault-injecting fake.
using TRegKey = intptr_t;

enum TRegValueType : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

// A value longer than this is never read: it counts as missing. A list entry is a file name,
// an address or a number; a longer value is none of ours, and reading it would cost its whole
// size in memory.
constexpr uint32_t MaxRegistryValueSize = 64 * 1024;

class IRegistryApi {
public:
    virtual ~IRegistryApi() = default;
    // Opens a key with full access; create also creates it and every key above it.
    virtual int32_t OpenKey(const std::string& path, bool create, TRegKey& key) = 0;
    // The type and size of a value; ERROR_FILE_NOT_FOUND when it does not exist (or is longer
    // than MaxRegistryValueSize).
    virtual int32_t QueryValueInfo(TRegKey key, const std::string& name, uint32_t& type,
                                   uint32_t& size) = 0;
    virtual int32_t QueryValueData(TRegKey key, const std::string& name, uint32_t& type,
                                   std::string& data) = 0;
    virtual int32_t SetValue(TRegKey key, const std::string& name, uint32_t type,
                             const std::string& data) = 0;
    virtual int32_t CloseKey(TRegKey key) = 0;
};

using TRegistryBackend = TBackend<IRegistryApi>;
template <> std::unique_ptr<IRegistryApi> TBackend<IRegistryApi>::MakeReal();

// The registry backend in use.
inline IRegistryApi& RegistryApi() {
    return TRegistryBackend::Current();
}

// Where the store lives: KESTROLYN_REGISTRY, else $XDG_CONFIG_HOME/kestrolyn/registry.sqlite3,
// else ~/.config/kestrolyn/registry.sqlite3.
std::string RegistryStorePath();
