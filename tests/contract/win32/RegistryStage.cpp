/*
 * Gives each registry test a key named after the test and reaches it with direct Win32 calls, so
 * the layer under test is not used to check itself. Writing and reading raw values go to the
 * 32-bit view only, while the existence check and the removal cover both views. Removal runs in
 * the constructor and again in the destructor, so leftovers of a run that broke off do not reach
 * the next one.
 */
#include "contract/Stages.h"

#include <gtest/gtest.h>
#include <windows.h>

// The registry stage on Windows: a key of the test's own below HKEY_LOCAL_MACHINE in the test
// run's Wine prefix, in the 32-bit view where the program keeps its keys, removed before and
// after the test from every view and from HKEY_CURRENT_USER.
namespace {

class TWin32RegistryStage final : public IRegistryStage {
public:
    // The name comes from the running test, so the stage must be made while one runs: outside a
    // test current_test_info() is null. A test called Foo gets a key ending in Contract-Foo.
    TWin32RegistryStage()
        : FKey("SOFTWARE\\Quillmar\\Kestrolyn\\Contract-" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name())) {
        Remove();
    }
    TWin32RegistryStage(const TWin32RegistryStage&) = delete;
    TWin32RegistryStage& operator=(const TWin32RegistryStage&) = delete;
    ~TWin32RegistryStage() override { Remove(); }

    std::string Key() const override { return FKey; }

    void PutRaw(const std::string& key, const std::string& name, uint32_t type,
                const std::string& data) override {
        HKEY handle = nullptr;
        // A failed assertion returns from PutRaw only; the calling test is marked as failed but
        // goes on.
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        // The size is exactly that of data, so a string value has a closing zero byte only if the
        // caller put it there.
        EXPECT_EQ(::RegSetValueExA(handle, name.c_str(), 0, type,
                                   reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        ::RegCloseKey(handle);
    }

    std::pair<uint32_t, std::string> GetRaw(const std::string& key,
                                            const std::string& name) override {
        HKEY handle = nullptr;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY,
                            &handle) != ERROR_SUCCESS)
            return {REG_NONE, "(missing)"};
        std::string data(1 << 20, '\0');
        // Goes in as the buffer's capacity, 1 MiB, and comes back as the value's length, to which
        // data is then cut.
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        const LONG result = ::RegQueryValueExA(handle, name.c_str(), nullptr, &type,
                                               reinterpret_cast<BYTE*>(data.data()), &size);
        ::RegCloseKey(handle);
        if (result != ERROR_SUCCESS)
            return {REG_NONE, "(missing)"};
        data.resize(size);
        return {type, data};
    }

    // In either view: a key made in the wrong one is made all the same.
    bool KeyExists(const std::string& key) override {
        for (const REGSAM view : {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
            HKEY handle = nullptr;
            if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) ==
                ERROR_SUCCESS) {
                ::RegCloseKey(handle);
                return true;
            }
        }
        return false;
    }

private:
    // Deleting the tree with a null subkey empties the key but leaves the key itself, which
    // RegDeleteKeyExA then removes; that call refuses a key that still has subkeys, hence the
    // order. Results are not checked, since a key that is not there is the usual case.
    void Remove() {
        for (const REGSAM view : {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}}) {
            HKEY handle = nullptr;
            if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, FKey.c_str(), 0, KEY_ALL_ACCESS | view,
                                &handle) == ERROR_SUCCESS) {
                ::RegDeleteTreeA(handle, nullptr);
                ::RegCloseKey(handle);
            }
            ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, FKey.c_str(), view, 0);
        }
        ::RegDeleteTreeA(HKEY_CURRENT_USER, FKey.c_str());
    }

    std::string FKey;
};

} // namespace

std::unique_ptr<IRegistryStage> MakeRegistryStage() {
    return std::make_unique<TWin32RegistryStage>();
}
