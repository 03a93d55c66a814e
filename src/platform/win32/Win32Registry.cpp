#include "../ErrorCodes.h"
#include "../RegistryApi.h"
#include "../Text.h"

#include <atomic>
#include <string_view>
#include <vector>

// After our own headers: the Windows headers define macros with the names they declare.
#include <windows.h>

// The registry itself. Keys live below HKEY_LOCAL_MACHINE; where this user may not open them
// with full access there (a user without administrator rights), below HKEY_CURRENT_USER, so
// such a user still has recent lists of their own; lists the old 32-bit build stored for such
// a user are read from the user's virtual store. RegistryStorePath says which root serves.
namespace {

enum class TRoot { Machine, User, VirtualStore };

// The lists were first stored by a 32-bit build of this program: on 64-bit Windows its keys
// below HKEY_LOCAL_MACHINE\SOFTWARE are in the 32-bit view (WOW6432Node). Every key is opened
// in that view, so those lists are found and stored back where that build keeps reading them.
// HKEY_CURRENT_USER\Software is one view for both, so the flag changes nothing there.
constexpr REGSAM KeyAccess = KEY_ALL_ACCESS | KEY_WOW64_32KEY;

LONG OpenBelow(HKEY root, const std::string& path, bool create, HKEY& key) {
    if (!create)
        return ::RegOpenKeyExA(root, path.c_str(), 0, KeyAccess, &key);
    return ::RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KeyAccess,
                             nullptr, &key, nullptr);
}

// Whether the user's own key is tried after the machine's answered this. A user who may not
// write below HKEY_LOCAL_MACHINE is refused there (ERROR_ACCESS_DENIED), or, when loading and
// no administrator ever stored lists, finds no key there (ERROR_FILE_NOT_FOUND): both mean
// that user's lists, if any, were stored below HKEY_CURRENT_USER. A machine key that opens is
// always the one used.
bool TryCurrentUser(LONG machineResult, bool create) {
    return machineResult == ERROR_ACCESS_DENIED ||
           (!create && machineResult == ERROR_FILE_NOT_FOUND);
}

// The old 32-bit build declared no privileges, so for a standard user Windows virtualized its
// writes below HKEY_LOCAL_MACHINE\SOFTWARE into the user's virtual store: on 64-bit Windows in
// the 32-bit view it wrote to (WOW6432Node), on 32-bit Windows as they were. The store's keys
// are the user's own and are named out here, so they are opened in the 64-bit view, which
// leaves the names as they are. Read only when neither the machine nor the user's own key has
// the lists; what is stored from then on goes to the user's own key.
std::vector<std::string> VirtualStorePaths(const std::string& path) {
    constexpr std::string_view software = "SOFTWARE\\";
    if (path.size() <= software.size() ||
        UpperCaseAscii(path.substr(0, software.size())) != software)
        return {};
    const std::string store = "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\";
    const std::string below = path.substr(software.size());
    return {store + "WOW6432Node\\" + below, store + below};
}

LONG OpenVirtualStore(const std::string& path, HKEY& key) {
    LONG result = ERROR_FILE_NOT_FOUND;
    for (const std::string& stored : VirtualStorePaths(path)) {
        result = ::RegOpenKeyExA(HKEY_CURRENT_USER, stored.c_str(), 0,
                                 KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
        if (result != ERROR_FILE_NOT_FOUND)
            break;
    }
    return result;
}

HKEY Native(TRegKey key) {
    return reinterpret_cast<HKEY>(key);
}

class TWin32RegistryApi final : public IRegistryApi {
public:
    int32_t OpenKey(const std::string& path, bool create, TRegKey& key) override {
        HKEY opened = nullptr;
        LONG result = OpenBelow(HKEY_LOCAL_MACHINE, path, create, opened);
        TRoot root = TRoot::Machine;
        if (TryCurrentUser(result, create)) {
            result = OpenBelow(HKEY_CURRENT_USER, path, create, opened);
            root = TRoot::User;
            if (!create && result == ERROR_FILE_NOT_FOUND) {
                result = OpenVirtualStore(path, opened);
                root = TRoot::VirtualStore;
            }
        }
        if (result != ERROR_SUCCESS)
            return result;
        FRoot = root;
        key = reinterpret_cast<TRegKey>(opened);
        return ERROR_SUCCESS;
    }

    int32_t QueryValueInfo(TRegKey key, const std::string& name, uint32_t& type,
                           uint32_t& size) override {
        DWORD nativeType = REG_NONE;
        DWORD nativeSize = 0;
        const LONG result = ::RegQueryValueExA(Native(key), name.c_str(), nullptr, &nativeType,
                                               nullptr, &nativeSize);
        // A value longer than we ever read counts as missing.
        if (result == ERROR_SUCCESS && nativeSize > MaxRegistryValueSize)
            return ERROR_FILE_NOT_FOUND;
        type = nativeType;
        size = nativeSize;
        return result;
    }

    // The size first, then the data; a value that grew in between fails with ERROR_MORE_DATA.
    int32_t QueryValueData(TRegKey key, const std::string& name, uint32_t& type,
                           std::string& data) override {
        DWORD size = 0;
        LONG result =
            ::RegQueryValueExA(Native(key), name.c_str(), nullptr, nullptr, nullptr, &size);
        if (result != ERROR_SUCCESS)
            return result;
        if (size > MaxRegistryValueSize)
            return ERROR_FILE_NOT_FOUND;
        std::vector<BYTE> buffer(size);
        DWORD nativeType = REG_NONE;
        result = ::RegQueryValueExA(Native(key), name.c_str(), nullptr, &nativeType, buffer.data(),
                                    &size);
        if (result != ERROR_SUCCESS)
            return result;
        type = nativeType;
        data.assign(reinterpret_cast<const char*>(buffer.data()), size);
        return ERROR_SUCCESS;
    }

    int32_t SetValue(TRegKey key, const std::string& name, uint32_t type,
                     const std::string& data) override {
        return ::RegSetValueExA(Native(key), name.c_str(), 0, type,
                                reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size()));
    }

    int32_t CloseKey(TRegKey key) override { return ::RegCloseKey(Native(key)); }

    const char* RootInUse() const {
        switch (FRoot.load()) {
        case TRoot::User:
            return "HKEY_CURRENT_USER";
        case TRoot::VirtualStore:
            return "HKEY_CURRENT_USER\\Software\\Classes\\VirtualStore\\MACHINE";
        case TRoot::Machine:
            break;
        }
        return "HKEY_LOCAL_MACHINE";
    }

private:
    std::atomic<TRoot> FRoot{TRoot::Machine};
};

} // namespace

// The root that served the last key opened.
std::string RegistryStorePath() {
    // The real backend is always the one MakeReal below made.
    return static_cast<TWin32RegistryApi&>(TRegistryBackend::Real()).RootInUse();
}

template <> std::unique_ptr<IRegistryApi> TBackend<IRegistryApi>::MakeReal() {
    return std::make_unique<TWin32RegistryApi>();
}
