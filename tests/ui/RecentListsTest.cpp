#include "ui/RecentLists.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "support/FailingRegistry.h"
#include "support/GiveUpHook.h"
#include "support/ScopedEnv.h"
#include "support/TempRegistry.h"

#include <QComboBox>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

namespace {

QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// Opens the key without creating it, so a check cannot make the key it looks for. A missing value
// reads as an empty string, just as a stored empty one does, and the tests use that to show a
// value was not written.
std::string Value(const std::string& key, int n) {
    TRegistry registry;
    if (!registry.OpenKey(key, false))
        return "(no key)";
    return registry.ReadString(std::to_string(n));
}

class RecentListsTest : public ::testing::Test {
protected:
    // The parent widget owns the box and deletes it with the fixture. NoInsert keeps Qt from
    // adding typed text to the items, so items change only through explicit calls.
    QComboBox* NewBox(const QString& text = {}) {
        auto* box = new QComboBox(&FParent);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setEditText(text);
        return box;
    }
    void PutString(int n, const std::string& text) {
        // The terminating NUL is part of the stored data, so even an empty text is stored as one
        // byte.
        FStore.Put(PortListKey, std::to_string(n), REG_SZ, text + '\0');
    }

    TTempRegistry FStore;
    QWidget FParent;
};

TEST_F(RecentListsTest, MissingKeyLoadsNothingAndStoringCreatesIt) {
    QComboBox* box = NewBox();
    box->addItem(QStringLiteral("stale"));
    // Set after addItem, because Qt makes the first item of an empty box current and would
    // overwrite the typed text. Loading must then clear the items but leave this text alone.
    box->setEditText(QStringLiteral("typed"));
    EXPECT_TRUE(LoadRecentList(*box, PortListKey)); // no store yet: nothing stored, all loaded
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(box->currentText(), QStringLiteral("typed"));
    box->addItem(QStringLiteral("192.0.2.10"));
    box->addItem(QStringLiteral("192.0.2.11:800"));
    SaveRecentList(*box, PortListKey);
    EXPECT_EQ(Value(PortListKey, 0), "192.0.2.10");
    EXPECT_EQ(Value(PortListKey, 1), "192.0.2.11:800");
}

TEST_F(RecentListsTest, GapsCloseUpAndStoringLeavesUnwrittenValues) {
    PutString(0, "a");
    PutString(2, "c");
    PutString(5, "f");
    PutString(6, "");
    PutString(7, "a"); // duplicates are kept
    PutString(11, "never read");
    QComboBox* box = NewBox();
    LoadRecentList(*box, PortListKey);
    EXPECT_EQ(Items(*box), QStringList({"a", "c", "f", "a"}));
    // Qt would select the first item added to an empty box; loading must leave the edit field
    // empty.
    EXPECT_EQ(box->currentText(), QString());
    box->removeItem(3);
    // Writes only "0" to "2" and deletes nothing, so "5" (f) and "7" (a) survive. The next load
    // reads 0, 1, 2, 5 and 7, giving a, c, f, f, a.
    SaveRecentList(*box, PortListKey);
    EXPECT_EQ(Value(PortListKey, 0), "a");
    EXPECT_EQ(Value(PortListKey, 1), "c");
    EXPECT_EQ(Value(PortListKey, 2), "f");
    LoadRecentList(*box, PortListKey);
    EXPECT_EQ(Items(*box), QStringList({"a", "c", "f", "f", "a"})); // old "5" stayed
    EXPECT_EQ(Value(PortListKey, 11), "never read");
}

TEST_F(RecentListsTest, OnlyTheFirstElevenItemsAreStored) {
    QComboBox* box = NewBox();
    for (int i = 0; i < 12; ++i)
        box->addItem(QString::number(i * 10));
    SaveRecentList(*box, MacroListKey);
    // The items are 0, 10 up to 110, so number 10 holds "100" and is the last one stored; "110" is
    // dropped.
    EXPECT_EQ(Value(MacroListKey, 10), "100");
    EXPECT_EQ(Value(MacroListKey, 11), "");
    LoadRecentList(*box, MacroListKey);
    EXPECT_EQ(box->count(), 11);
}

TEST_F(RecentListsTest, ExpandableStringsAreTakenUnexpanded) {
    // The length is explicit because a plain literal would end at the NUL: 12 characters plus the
    // terminator make 13.
    FStore.Put(FileListKey, "0", REG_EXPAND_SZ, std::string("%TEMP%\\a.prn\0", 13));
    QComboBox* box = NewBox();
    LoadRecentList(*box, FileListKey);
    EXPECT_EQ(Items(*box), QStringList({"%TEMP%\\a.prn"}));
}

TEST_F(RecentListsTest, WrongTypeRaisesAfterTheEntriesBeforeItAndClosesTheKey) {
    PutString(0, "5");
    FStore.Put(PortListKey, "1", REG_DWORD, std::string("\7\0\0\0", 4));
    PutString(2, "never reached");
    TFailingRegistry registry;
    QComboBox* box = NewBox();
    try {
        LoadRecentList(*box, PortListKey);
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for '1'");
    }
    // Loading is not undone on an error: entry 0 was already in the box when entry 1 raised.
    EXPECT_EQ(Items(*box), QStringList({"5"}));
    EXPECT_EQ(registry.OpenKeys, 1);
    EXPECT_EQ(registry.ClosedKeys, 1);

    // Now the very first read fails. The counters add up over both loads, so a second close brings
    // the total to 2.
    registry.FailDataOf = "0";
    EXPECT_THROW(LoadRecentList(*box, PortListKey), ERegistryException);
    EXPECT_EQ(registry.ClosedKeys, 2);
}

TEST_F(RecentListsTest, FailedWriteRaisesAndKeepsWhatWasWritten) {
    TFailingRegistry registry;
    registry.FailSetOf = "2";
    QComboBox* box = NewBox();
    box->addItems({"a", "b", "c", "d"});
    try {
        SaveRecentList(*box, FileListKey);
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for '2'");
    }
    // Counted before the Value calls below, which open the key themselves. The failure at "2"
    // leaves "0" and "1" written, and "3" is never tried.
    EXPECT_EQ(registry.ClosedKeys, 1);
    EXPECT_EQ(Value(FileListKey, 1), "b");
    EXPECT_EQ(Value(FileListKey, 3), "");
}

TEST_F(RecentListsTest, UnusableStoreLoadsAndStoresSilently) {
    const std::string garbage = FStore.Dir().Write("garbage", "not a store\n");
    // Two kinds of unusable store: a file with foreign content, and a path below a regular file,
    // where nothing can be created.
    for (const std::string& path : {garbage, FStore.Dir().Write("plain", "x") + "/store"}) {
        const TScopedEnv storePath("KESTROLYN_REGISTRY", path);
        QComboBox* box = NewBox();
        box->addItem(QStringLiteral("kept in memory"));
        LoadRecentList(*box, PortListKey);
        EXPECT_EQ(box->count(), 0);
        box->addItem(QStringLiteral("x"));
        SaveRecentList(*box, PortListKey);
    }
    // Saving must not replace a file it could not read as a store.
    EXPECT_EQ(ReadWholeFile(garbage), "not a store\n");
}

TEST_F(RecentListsTest, ListIsLoadedOnlyWhenTheStoreAnswered) {
    PutString(0, "a");
    // The real store, with another program taking its lock before or after the key is opened.
    struct TLockingRegistry : TFailingRegistry {
        enum class TWhen { Never, BeforeOpen, AfterOpen } When = TWhen::Never;
        std::string Path;
        // Owned by the registry object, so the lock is released at the end of each case and the
        // next one starts with the store free.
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
        QStringList Items;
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
        QComboBox* box = NewBox();
        EXPECT_EQ(LoadRecentList(*box, PortListKey), c.Loaded) << static_cast<int>(c.When);
        EXPECT_EQ(Items(*box), c.Items) << static_cast<int>(c.When);
        EXPECT_EQ(registry.Lock.has_value(), c.When != TWhen::Never);
        // Confirms the lock was really held during the load, so that a false result comes from
        // contention.
        EXPECT_TRUE(!registry.Lock || registry.Lock->Held());
    }
}

TEST_F(RecentListsTest, PromoteMovesTheTextToTheTopOnce) {
    const struct {
        QStringList Items;
        QString Text;
        QStringList Expected;
    } cases[] = {
        {{"a", "B", "c"}, "b", {"b", "a", "c"}}, // letter case of the new text wins
        {{"a", "b"}, "a", {"a", "b"}},           // already first
        {{"a", "b", "a"}, "A", {"A", "b", "a"}}, // only the first equal one goes
        {{"a"}, " a", {" a", "a"}},              // blanks count
        {{}, "new", {"new"}},
        {{"a", "b"}, "", {"a", "b"}}, // empty text: nothing
    };
    for (const auto& c : cases) {
        QComboBox* box = NewBox();
        box->addItems(c.Items);
        // addItems made the first item current. Deselecting also clears the edit field, so the
        // text has to be set afterwards.
        box->setCurrentIndex(-1);
        box->setEditText(c.Text);
        PromoteRecentEntry(*box);
        EXPECT_EQ(Items(*box), c.Expected) << c.Text.toStdString();
        // With empty text nothing is promoted, so no item is selected and there is no top entry to
        // check.
        if (!c.Text.isEmpty()) {
            EXPECT_EQ(box->currentIndex(), 0);
            EXPECT_EQ(box->currentText(), c.Text);
        }
    }
}

} // namespace
