#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <windows.h>

// The registry store on Wine's registry, in the test run's own prefix: what only Windows has,
// the registry's views and the user's own keys. What every system shares is in
// tests/contract/RegistryContract.cpp. Each test works below a
// key of its own, beside the program's keys, and removes it afterwards. The program's keys are
// in the 32-bit view (where its 32-bit build stored them), so the tests look there too.
class Win32Registry : public testing::Test {
protected:
    void SetUp() override {
        FPath = "SOFTWARE\\Quillmar\\Kestrolyn\\Test-" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
        RemoveKeys();
    }
    void TearDown() override { RemoveKeys(); }

    void RemoveKeys() {
        for (const REGSAM view : {REGSAM{KEY_WOW64_32KEY}, REGSAM{KEY_WOW64_64KEY}})
            ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, FPath.c_str(), view, 0);
        ::RegDeleteKeyA(HKEY_CURRENT_USER, FPath.c_str());
        for (const bool wow64 : {true, false})
            ::RegDeleteKeyExA(HKEY_CURRENT_USER, VirtualStorePath(wow64).c_str(), KEY_WOW64_64KEY,
                              0);
    }

    // Where Windows virtualized the 32-bit build's writes to the key for a standard user: on
    // 64-bit Windows in the 32-bit view's node, on 32-bit Windows as they were.
    std::string VirtualStorePath(bool wow64) const {
        return "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\" +
               std::string(wow64 ? "WOW6432Node\\" : "") + FPath.substr(sizeof "SOFTWARE\\" - 1);
    }

    // Stores a value with the system's own call, past the layer under test.
    void SetRaw(const std::string& name, DWORD type, const std::string& data,
                HKEY root = HKEY_LOCAL_MACHINE, REGSAM view = KEY_WOW64_32KEY,
                const std::string& path = {}) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(root, (path.empty() ? FPath : path).c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExA(key, name.c_str(), 0, type,
                                   reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        ::RegCloseKey(key);
    }

    std::pair<DWORD, std::string> GetRaw(const std::string& name, REGSAM view = KEY_WOW64_32KEY) {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, FPath.c_str(), 0, KEY_READ | view, &key) !=
            ERROR_SUCCESS)
            return {REG_NONE, "(missing)"};
        BYTE data[256] = {};
        DWORD size = sizeof data;
        DWORD type = REG_NONE;
        const LONG result = ::RegQueryValueExA(key, name.c_str(), nullptr, &type, data, &size);
        ::RegCloseKey(key);
        if (result != ERROR_SUCCESS)
            return {REG_NONE, "(missing)"};
        return {type, std::string(reinterpret_cast<const char*>(data), size)};
    }

    std::string FPath;
};

// Lists stored by the 32-bit build are found, and stored back in the same view: the 64-bit
// view never gets a key of ours.
TEST_F(Win32Registry, ListsAreReadAndStoredInThe32BitView) {
    SetRaw("0", REG_SZ, std::string("old.prn\0", 8));
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(FPath, false));
        EXPECT_EQ(registry.ReadString("0"), "old.prn");
    }
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(FPath, true));
        registry.WriteString("1", "new.prn");
    }
    EXPECT_EQ(RegistryStorePath(), "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(GetRaw("1"), std::make_pair(DWORD{REG_SZ}, std::string("new.prn\0", 8)));
    EXPECT_EQ(GetRaw("1", KEY_WOW64_64KEY).second, "(missing)");
}

// Where a user's lists are read from: the machine's key whenever it exists; when it does not,
// the user's own, where a user who may not write below the machine stored them; when neither
// has them, the user's virtual store, where Windows kept what the 32-bit build stored below the
// machine for such a user.
TEST_F(Win32Registry, ListsAreReadFromTheUsersKeysWhenTheMachineHasNone) {
    constexpr const char* virtualStore =
        "HKEY_CURRENT_USER\\Software\\Classes\\VirtualStore\\MACHINE";
    enum TStore { None, Wow64, Plain };
    const struct {
        bool Machine;
        bool User;
        TStore Virtual;
        const char* Read; // value "0", nullptr: the key does not open
        const char* Root;
    } cases[] = {
        {true, true, Wow64, "machine", "HKEY_LOCAL_MACHINE"},
        {true, false, None, "machine", "HKEY_LOCAL_MACHINE"},
        {false, true, Wow64, "user", "HKEY_CURRENT_USER"},
        {false, false, Wow64, "virtual store", virtualStore},
        {false, false, Plain, "virtual store", virtualStore},
        {false, false, None, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Machine ? "machine" : "-") + (c.User ? " user" : " -") +
                     (c.Virtual == Wow64   ? " virtual store (WOW6432Node)"
                      : c.Virtual == Plain ? " virtual store"
                                           : " -"));
        RemoveKeys();
        if (c.Machine)
            SetRaw("0", REG_SZ, "machine");
        if (c.User)
            SetRaw("0", REG_SZ, "user", HKEY_CURRENT_USER);
        if (c.Virtual != None)
            SetRaw("0", REG_SZ, "virtual store", HKEY_CURRENT_USER, KEY_WOW64_64KEY,
                   VirtualStorePath(c.Virtual == Wow64));
        TRegistry registry;
        ASSERT_EQ(registry.OpenKey(FPath, false), c.Read != nullptr);
        if (c.Read == nullptr)
            continue;
        EXPECT_EQ(registry.ReadString("0"), c.Read);
        EXPECT_EQ(RegistryStorePath(), c.Root);
    }
    // Loading created nothing below the machine.
    HKEY key = nullptr;
    EXPECT_EQ(
        ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, FPath.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key),
        ERROR_FILE_NOT_FOUND);
}
