// The recent lists in the registry store; the store of a test's own is an SQLite file, so these
// run on Linux (tests/win32/RegistryTest.cpp has the Windows registry's side).
#include "app/RecentLists.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "support/FailingRegistry.h"
#include "support/GiveUpHook.h"
#include "support/ScopedEnv.h"
#include "support/TempRegistry.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

std::string StoredValue(const std::string& key, int n) {
    TRegistry registry;
    if (!registry.OpenKey(key, false))
        return "(no key)";
    return registry.ReadString(std::to_string(n));
}

class RecentListsStoreTest : public ::testing::Test {
protected:
    void PutString(int n, const std::string& text) {
        FStore.Put(PortListKey, std::to_string(n), REG_SZ, text + '\0');
    }

    TTempRegistry FStore;
};

TEST_F(RecentListsStoreTest, MissingKeyLoadsNothingAndStoringCreatesIt) {
    TRecentItems items{"stale"};
    EXPECT_TRUE(LoadRecentList(items, PortListKey)); // no store yet: nothing stored, all loaded
    EXPECT_TRUE(items.empty());
    SaveRecentList({"192.0.2.10", "192.0.2.11:800"}, PortListKey);
    EXPECT_EQ(StoredValue(PortListKey, 0), "192.0.2.10");
    EXPECT_EQ(StoredValue(PortListKey, 1), "192.0.2.11:800");
}

TEST_F(RecentListsStoreTest, GapsCloseUpAndStoringLeavesUnwrittenValues) {
    PutString(0, "a");
    PutString(2, "c");
    PutString(5, "f");
    PutString(6, "");
    PutString(7, "a"); // duplicates are kept
    PutString(11, "never read");
    TRecentItems items;
    LoadRecentList(items, PortListKey);
    EXPECT_EQ(items, (TRecentItems{"a", "c", "f", "a"}));
    items.pop_back();
    SaveRecentList(items, PortListKey);
    EXPECT_EQ(StoredValue(PortListKey, 0), "a");
    EXPECT_EQ(StoredValue(PortListKey, 1), "c");
    EXPECT_EQ(StoredValue(PortListKey, 2), "f");
    LoadRecentList(items, PortListKey);
    EXPECT_EQ(items, (TRecentItems{"a", "c", "f", "f", "a"})); // old "5" stayed
    EXPECT_EQ(StoredValue(PortListKey, 11), "never read");
}

TEST_F(RecentListsStoreTest, OnlyTheFirstElevenItemsAreStored) {
    TRecentItems items;
    for (int i = 0; i < 12; ++i)
        items.push_back(std::to_string(i * 10));
    SaveRecentList(items, MacroListKey);
    EXPECT_EQ(StoredValue(MacroListKey, 10), "100");
    EXPECT_EQ(StoredValue(MacroListKey, 11), "");
    LoadRecentList(items, MacroListKey);
    EXPECT_EQ(items.size(), 11u);
}

TEST_F(RecentListsStoreTest, ExpandableStringsAreTakenUnexpanded) {
    FStore.Put(FileListKey, "0", REG_EXPAND_SZ, std::string("%TEMP%\\a.prn\0", 13));
    TRecentItems items;
    LoadRecentList(items, FileListKey);
    EXPECT_EQ(items, TRecentItems{"%TEMP%\\a.prn"});
}

TEST_F(RecentListsStoreTest, WrongTypeRaisesAfterTheEntriesBeforeItAndClosesTheKey) {
    PutString(0, "5");
    FStore.Put(PortListKey, "1", REG_DWORD, std::string("\7\0\0\0", 4));
    PutString(2, "never reached");
    TFailingRegistry registry;
    TRecentItems items;
    try {
        LoadRecentList(items, PortListKey);
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for '1'");
    }
    EXPECT_EQ(items, TRecentItems{"5"});
    EXPECT_EQ(registry.OpenKeys, 1);
    EXPECT_EQ(registry.ClosedKeys, 1);

    registry.FailDataOf = "0";
    EXPECT_THROW(LoadRecentList(items, PortListKey), ERegistryException);
    EXPECT_EQ(registry.ClosedKeys, 2);
}

TEST_F(RecentListsStoreTest, FailedWriteRaisesAndKeepsWhatWasWritten) {
    TFailingRegistry registry;
    registry.FailSetOf = "2";
    try {
        SaveRecentList({"a", "b", "c", "d"}, FileListKey);
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for '2'");
    }
    EXPECT_EQ(registry.ClosedKeys, 1);
    EXPECT_EQ(StoredValue(FileListKey, 1), "b");
    EXPECT_EQ(StoredValue(FileListKey, 3), "");
}

TEST_F(RecentListsStoreTest, UnusableStoreLoadsAndStoresSilently) {
    const std::string garbage = FStore.Dir().Write("garbage", "not a store\n");
    for (const std::string& path : {garbage, FStore.Dir().Write("plain", "x") + "/store"}) {
        const TScopedEnv storePath("KESTROLYN_REGISTRY", path);
        TRecentItems items{"kept in memory"};
        LoadRecentList(items, PortListKey);
        EXPECT_TRUE(items.empty());
        SaveRecentList({"x"}, PortListKey);
    }
    EXPECT_EQ(ReadWholeFile(garbage), "not a store\n");
}

TEST_F(RecentListsStoreTest, ListIsLoadedOnlyWhenTheStoreAnswered) {
    PutString(0, "a");
    // The real store, with another program taking its lock before or after the key is opened.
    struct TLockingRegistry : TFailingRegistry {
        enum class TWhen { Never, BeforeOpen, AfterOpen } When = TWhen::Never;
        std::string Path;
        std::optional<TStoreLock> Lock;
        int32_t OpenKey(const std::string& path, bool create, TRegKey& key) override {
            if (When == TWhen::BeforeOpen)
                Lock.emplace(Path);
            const int32_t rc = TFailingRegistry::OpenKey(path, create, key);
            if (When == TWhen::AfterOpen)
                Lock.emplace(Path);
            return rc;
        }
    };
    using TWhen = TLockingRegistry::TWhen;
    const struct {
        TWhen When;
        bool Loaded;
        TRecentItems Items;
    } cases[] = {
        {TWhen::Never, true, {"a"}},
        {TWhen::BeforeOpen, false, {}},
        {TWhen::AfterOpen, false, {}}, // the key opened, its values unread
    };
    for (const auto& c : cases) {
        TLockingRegistry registry;
        registry.When = c.When;
        registry.Path = FStore.Path();
        const TGiveUpHook hook(1); // the wait for the lock ends at its first slice
        TRecentItems items;
        EXPECT_EQ(LoadRecentList(items, PortListKey), c.Loaded) << static_cast<int>(c.When);
        EXPECT_EQ(items, c.Items) << static_cast<int>(c.When);
        EXPECT_EQ(registry.Lock.has_value(), c.When != TWhen::Never);
        EXPECT_TRUE(!registry.Lock || registry.Lock->Held());
    }
}

} // namespace
