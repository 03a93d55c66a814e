#include "platform/Registry.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <windows.h>

// The registry store on Wine's registry, in the test run's own prefix. Each test works below a
// key of its own, beside the program's keys, and removes it afterwards.
class Win32Registry : public testing::Test {
protected:
    void SetUp() override {
        FPath = "SOFTWARE\\Quillmar\\Kestrolyn\\Test-" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
        ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, FPath.c_str());
    }
    void TearDown() override { ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, FPath.c_str()); }

    // Stores a value with the system's own call, past the layer under test.
    void SetRaw(const std::string& name, DWORD type, const std::string& data) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, FPath.c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExA(key, name.c_str(), 0, type,
                                   reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        ::RegCloseKey(key);
    }

    std::pair<DWORD, std::string> GetRaw(const std::string& name) {
        char data[256] = {};
        DWORD size = sizeof data;
        DWORD type = REG_NONE;
        if (::RegGetValueA(HKEY_LOCAL_MACHINE, FPath.c_str(), name.c_str(), RRF_RT_ANY, &type, data,
                           &size) != ERROR_SUCCESS)
            return {REG_NONE, "(missing)"};
        return {type, std::string(data, size)};
    }

    std::string FPath;
};

TEST_F(Win32Registry, AMissingKeyDoesNotOpenAndIsNotCreatedByLoading) {
    TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(FPath, false));
    HKEY key = nullptr;
    EXPECT_EQ(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, FPath.c_str(), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Win32Registry, StoringCreatesTheKeyBelowTheLocalMachineAndWritesZeroEndedStrings) {
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(FPath, true));
        registry.WriteString("0", "192.0.2.10");
        registry.WriteString("1", "");
        registry.WriteString("2", std::string("caf\xe9.prn", 8));
    }
    EXPECT_EQ(RegistryStorePath(), "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(GetRaw("0"), std::make_pair(DWORD{REG_SZ}, std::string("192.0.2.10\0", 11)));
    EXPECT_EQ(GetRaw("1"), std::make_pair(DWORD{REG_SZ}, std::string("\0", 1)));
    EXPECT_EQ(GetRaw("2"), std::make_pair(DWORD{REG_SZ}, std::string("caf\xe9.prn\0", 9)));
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(FPath, false));
    EXPECT_EQ(registry.ReadString("0"), "192.0.2.10");
    EXPECT_EQ(registry.ReadString("2"), std::string("caf\xe9.prn", 8));
}

TEST_F(Win32Registry, StringsAreReadUnexpandedUpToTheirFirstZero) {
    const struct {
        const char* Name;
        DWORD Type;
        std::string Data;
        std::string Read;
    } cases[] = {
        {"plain", REG_SZ, std::string("abc\0", 4), "abc"},
        {"unended", REG_SZ, "abc", "abc"},
        {"expandable", REG_EXPAND_SZ, std::string("%TEMP%\\a.prn\0", 13), "%TEMP%\\a.prn"},
        {"cut", REG_SZ, std::string("ab\0cd\0", 6), "ab"},
        {"empty", REG_SZ, "", ""},
        {"empty binary", REG_BINARY, "", ""},
    };
    for (const auto& c : cases)
        SetRaw(c.Name, c.Type, c.Data);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(FPath, false));
    for (const auto& c : cases)
        EXPECT_EQ(registry.ReadString(c.Name), c.Read) << c.Name;
    EXPECT_EQ(registry.ReadString("missing"), "");
}

TEST_F(Win32Registry, AValueOfAnotherTypeRaisesInvalidDataType) {
    SetRaw("0", REG_DWORD, std::string("\x07\0\0\0", 4));
    SetRaw("1", REG_BINARY, "x");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(FPath, false));
    for (const char* name : {"0", "1"}) {
        try {
            registry.ReadString(name);
            ADD_FAILURE() << name << ": nothing raised";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), "Invalid data type for '" + std::string(name) + "'");
        }
    }
}
