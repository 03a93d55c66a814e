#include "contract/Stages.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

// What the registry store promises on every system (platform/RegistryApi.h, Registry.h), in
// a store and below a key of the test's own.
namespace {

class RegistryContract : public testing::Test {
protected:
    std::unique_ptr<IRegistryStage> FStage = MakeRegistryStage();
    const std::string FKey = FStage->Key();
};

TEST_F(RegistryContract, AMissingKeyDoesNotOpenAndIsNotCreatedByLoading) {
    TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(FKey, false));
    EXPECT_FALSE(FStage->KeyExists(FKey));
}

// Storing creates the key and every key above it, and writes each string with one zero byte;
// keys are found whatever their letter case.
TEST_F(RegistryContract, StoringCreatesTheKeysAndWritesZeroEndedStrings) {
    const std::string list = FKey + "\\Lists\\PortList";
    const struct {
        const char* Name;
        std::string Text;
    } values[] = {{"0", "192.0.2.10"}, {"1", ""}, {"2", std::string("caf\xe9.prn", 8)}};
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(list, true));
        for (const auto& v : values)
            registry.WriteString(v.Name, v.Text);
    }
    for (const auto& v : values)
        EXPECT_EQ(FStage->GetRaw(list, v.Name), std::make_pair(uint32_t{REG_SZ}, v.Text + '\0'))
            << v.Name;
    std::string upper = list;
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(upper, false));
    for (const auto& v : values)
        EXPECT_EQ(registry.ReadString(v.Name), v.Text) << v.Name;
    EXPECT_EQ(registry.ReadString("3"), "");
    EXPECT_TRUE(registry.OpenKey(FKey + "\\Lists", false));
    EXPECT_FALSE(registry.OpenKey(FKey + "\\Other", false));
}

TEST_F(RegistryContract, StringsAreReadUnexpandedUpToTheirFirstZero) {
    const struct {
        const char* Name;
        uint32_t Type;
        std::string Data;
        std::string Read;
    } cases[] = {
        {"plain", REG_SZ, std::string("abc\0", 4), "abc"},
        {"unended", REG_SZ, "abc", "abc"},
        {"expandable", REG_EXPAND_SZ, std::string("%TEMP%\\a.prn\0junk", 17), "%TEMP%\\a.prn"},
        {"cut", REG_SZ, std::string("ab\0cd\0", 6), "ab"},
        {"only a zero", REG_SZ, std::string("\0", 1), ""},
        {"empty", REG_SZ, "", ""},
        // An empty value of any type is just empty.
        {"empty binary", REG_BINARY, "", ""},
    };
    for (const auto& c : cases)
        FStage->PutRaw(FKey, c.Name, c.Type, c.Data);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(FKey, false));
    for (const auto& c : cases)
        EXPECT_EQ(registry.ReadString(c.Name), c.Read) << c.Name;
    EXPECT_EQ(registry.ReadString("missing"), "");
}

TEST_F(RegistryContract, AValueOfAnotherTypeRaisesInvalidDataType) {
    FStage->PutRaw(FKey, "0", REG_DWORD, std::string("\x07\0\0\0", 4));
    FStage->PutRaw(FKey, "1", REG_BINARY, "x");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(FKey, false));
    for (const char* name : {"0", "1"}) {
        try {
            registry.ReadString(name);
            ADD_FAILURE() << name << ": nothing raised";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), "Invalid data type for '" + std::string(name) + "'");
        }
    }
}

// A value longer than MaxRegistryValueSize is none of ours: it counts as missing, and the
// values around it load.
TEST_F(RegistryContract, AnOverlongValueCountsAsMissing) {
    const std::string longest(MaxRegistryValueSize - 1, 'x');
    FStage->PutRaw(FKey, "0", REG_SZ, std::string("before\0", 7));
    FStage->PutRaw(FKey, "1", REG_SZ, longest + '\0');
    FStage->PutRaw(FKey, "2", REG_SZ, longest + "y" + '\0');
    FStage->PutRaw(FKey, "3", REG_SZ, std::string("after\0", 6));
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(FKey, false));
    EXPECT_EQ(registry.ReadString("0"), "before");
    EXPECT_TRUE(registry.ReadString("1") == longest); // the whole limit with its zero byte
    EXPECT_TRUE(registry.ReadString("2").empty());
    EXPECT_EQ(registry.ReadString("3"), "after");
}

} // namespace
