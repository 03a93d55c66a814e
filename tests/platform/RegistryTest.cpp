#include "platform/Registry.h"
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "support/PermissionBits.h"
#include "support/ScopedEnv.h"
#include "support/TempRegistry.h"
#include "support/Watchdog.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const Key = "SOFTWARE\\Quillmar\\Kestrolyn\\PortList";

// What every system shares is in tests/contract/RegistryContract.cpp; here the store file.
TEST(Registry, LoadingCreatesNoStore) {
    TTempRegistry store;
    TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(Key, false));
    EXPECT_FALSE(std::filesystem::exists(store.Path()));
}

TEST(Registry, StoreThatIsNotOursIsNeverOpenedNorTouched) {
    TTempRegistry store;
    const struct {
        const char* What;
        std::string Path;
    } cases[] = {
        {"not a store", store.Dir().Write("garbage", "this is not a database, just text\n")},
        {"empty file", store.Dir().Write("empty", "")},
        {"below a regular file", store.Dir().Write("plain", "x") + "/registry.sqlite3"},
    };
    for (const auto& c : cases) {
        const TScopedEnv storePath("KESTROLYN_REGISTRY", c.Path);
        const std::string parent = c.Path.substr(0, c.Path.rfind('/'));
        const std::string before = std::filesystem::is_regular_file(c.Path) ? ReadWholeFile(c.Path)
                                                                            : ReadWholeFile(parent);
        TRegistry registry;
        EXPECT_FALSE(registry.OpenKey(Key, false)) << c.What;
        EXPECT_FALSE(registry.OpenKey(Key, true)) << c.What;
        const std::string after = std::filesystem::is_regular_file(c.Path) ? ReadWholeFile(c.Path)
                                                                           : ReadWholeFile(parent);
        EXPECT_EQ(before, after) << c.What;
    }
}

// A FIFO at the store's path would hold an open for reading until a writer came, and the window
// would never appear: what is not a regular file is refused unopened, a key that cannot be opened.
TEST(Registry, StoreThatIsNoRegularFileIsRefusedUnopened) {
    TTempRegistry store;
    const std::string fifo = store.Dir().Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = store.Dir().Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
        const TScopedEnv storePath("KESTROLYN_REGISTRY", path);
        // Should the store open the FIFO, a writer of our own lets the open end and the test fail.
        TWatchdog watchdog(std::chrono::seconds(5), [&fifo] {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        });
        TRegistry registry;
        EXPECT_FALSE(registry.OpenKey(Key, false)) << path;
        EXPECT_FALSE(registry.OpenKey(Key, true)) << path;
        EXPECT_FALSE(watchdog.Fired()) << path;
    }
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

int ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(Registry, MissingFoldersOfTheStoreAreCreatedPrivate) {
    TTempDir dir;
    const struct {
        const char* What;
        std::optional<std::string> Store;
        std::vector<std::string> Folders;
    } cases[] = {
        {"store named",
         dir.Path("a/b/c/registry.sqlite3"),
         {dir.Path("a"), dir.Path("a/b"), dir.Path("a/b/c")}},
        {"fresh account without ~/.config",
         std::nullopt,
         {dir.Path("home/.config"), dir.Path("home/.config/kestrolyn")}},
    };
    ASSERT_EQ(::mkdir(dir.Path("home").c_str(), 0755), 0);
    for (const auto& c : cases) {
        TScopedEnv store("KESTROLYN_REGISTRY", c.Store);
        TScopedEnv home("HOME", dir.Path("home"));
        TScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        {
            TRegistry registry;
            ASSERT_TRUE(registry.OpenKey(Key, true)) << c.What;
            registry.WriteString("0", "kept");
        }
        for (const std::string& folder : c.Folders)
            EXPECT_EQ(ModeOf(folder), 0700) << c.What << ": " << folder;
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(Key, false)) << c.What;
        EXPECT_EQ(registry.ReadString("0"), "kept") << c.What;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path("home/.config/kestrolyn/registry.sqlite3")));
}

TEST(Registry, OverlongValueIsSkippedWhileTheValuesAroundItLoad) {
    using TStoredAs = TTempRegistry::TStoredAs;
    for (const TStoredAs storedAs : {TStoredAs::Blob, TStoredAs::Text}) {
        const char* const what = storedAs == TStoredAs::Text ? "text" : "blob";
        TTempRegistry store;
        const std::string longest(MaxRegistryValueSize - 1, 'x');
        store.Put(Key, "0", REG_SZ, std::string("before\0", 7), storedAs);
        store.Put(Key, "1", REG_SZ, longest + '\0', storedAs);
        store.Put(Key, "2", REG_SZ, longest + "y" + '\0', storedAs);
        store.Put(Key, "3", REG_SZ, std::string(size_t{8} * 1024 * 1024, 'z'), storedAs);
        store.Put(Key, "4", REG_SZ, std::string("after\0", 6), storedAs);
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(Key, false));
        sqlite3_memory_highwater(1);
        const sqlite3_int64 before = sqlite3_memory_used();
        EXPECT_EQ(registry.ReadString("0"), "before") << what;
        EXPECT_TRUE(registry.ReadString("1") == longest) << what; // 64 KiB with its zero byte
        EXPECT_TRUE(registry.ReadString("2").empty()) << what;
        EXPECT_TRUE(registry.ReadString("3").empty()) << what;
        EXPECT_EQ(registry.ReadString("4"), "after") << what;
        // The 8 MiB value was never brought into memory.
        EXPECT_LT(sqlite3_memory_highwater(0) - before, 1024 * 1024) << what;
    }
}

TEST(Registry, StoreBehindSymlinkedFoldersIsReadAndWritten) {
    TTempDir dir;
    ASSERT_EQ(::mkdir(dir.Path("dotfiles").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.Path("dotfiles/kestrolyn").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.Path("home").c_str(), 0700), 0);
    // ~/.config kept elsewhere and linked into place, the store's own folder linked once more.
    ASSERT_EQ(::symlink(dir.Path("dotfiles").c_str(), dir.Path("home/.config").c_str()), 0);
    ASSERT_EQ(::symlink(dir.Path("dotfiles/kestrolyn").c_str(), dir.Path("linked").c_str()), 0);
    const struct {
        const char* What;
        std::string Store;
    } cases[] = {
        {"the configuration folder linked", dir.Path("home/.config/kestrolyn/registry.sqlite3")},
        {"the store's folder linked", dir.Path("linked/registry.sqlite3")},
    };
    for (const auto& c : cases) {
        const TScopedEnv storePath("KESTROLYN_REGISTRY", c.Store);
        {
            TRegistry registry;
            ASSERT_TRUE(registry.OpenKey(Key, true)) << c.What;
            registry.WriteString("0", c.What);
        }
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(Key, false)) << c.What;
        EXPECT_EQ(registry.ReadString("0"), c.What);
    }
    // Both went to the one store at the links' end.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path("dotfiles/kestrolyn/registry.sqlite3")));
    EXPECT_TRUE(StoreIntact(dir.Path("dotfiles/kestrolyn/registry.sqlite3")));
}

// What a process that may only read the store sees of it: the text of value "0", and whether
// storing could open the key and write.
std::string SeenWithPermissionBits() {
    std::string seen;
    TRegistry registry;
    seen += registry.OpenKey(Key, false) ? "read " + registry.ReadString("0") : "not read";
    if (!registry.OpenKey(Key, true))
        return seen + ", not opened for storing";
    try {
        registry.WriteString("0", "overwritten");
        return seen + ", written";
    } catch (const ERegistryException& e) {
        return seen + ", " + e.Message();
    }
}

TEST(Registry, ReadOnlyStoreIsReadAndNeverWritten) {
    const struct {
        const char* What;
        mode_t File, Folder;
        const char* Seen;
    } cases[] = {
        {"read-only file", 0444, 0755, "read entry, not opened for storing"},
        {"read-only folder", 0644, 0555, "read entry, Failed to set data for '0'"},
        {"both", 0444, 0555, "read entry, not opened for storing"},
    };
    for (const auto& c : cases) {
        TTempRegistry store;
        store.Put(Key, "0", REG_SZ, std::string("entry\0", 6));
        const std::string before = ReadWholeFile(store.Path());
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child gives up root's power over the permission bits first.
            std::string seen = "skip";
            if (HonourPermissionBits(store.Dir().Path())) {
                ::chmod(store.Path().c_str(), c.File);
                ::chmod(store.Dir().Path().c_str(), c.Folder);
                seen = SeenWithPermissionBits();
            }
            const ssize_t written = ::write(pipeFds[1], seen.data(), seen.size());
            ::_exit(written == static_cast<ssize_t>(seen.size()) ? 0 : 1);
        }
        ::close(pipeFds[1]);
        std::string seen;
        char buffer[256];
        for (ssize_t got = 0; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<size_t>(got));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::chmod(store.Dir().Path().c_str(), 0700);
        if (seen == "skip")
            GTEST_SKIP() << "the permission bits do not hold here, even without root's overrides";
        EXPECT_EQ(seen, c.Seen) << c.What;
        EXPECT_EQ(ReadWholeFile(store.Path()), before) << c.What;
    }
}

using TClock = std::chrono::steady_clock;

TEST(Registry, LoadingGivesUpOnAHeldLockWithinItsBoundWhileTheHookRuns) {
    TTempRegistry store;
    store.Put(Key, "0", REG_SZ, std::string("entry\0", 6));
    const std::string before = ReadWholeFile(store.Path());
    for (const bool abandon : {false, true}) {
        int calls = 0;
        TScopedWaitHook hook([&] {
            ++calls;
            return abandon ? TWaitVerdict::Abandon : TWaitVerdict::Continue;
        });
        TStoreLock lock(store.Path());
        ASSERT_TRUE(lock.Held());
        const auto start = TClock::now();
        TRegistry registry;
        EXPECT_FALSE(registry.OpenKey(Key, false));
        const auto waited = TClock::now() - start;
        if (abandon) {
            EXPECT_EQ(calls, 1);
            EXPECT_LT(waited, std::chrono::milliseconds(500));
        } else {
            EXPECT_GE(calls, 20);
            EXPECT_GE(waited, std::chrono::milliseconds(1900));
            EXPECT_LT(waited, std::chrono::seconds(4)); // the bound is 2 s
        }
    }
    EXPECT_EQ(ReadWholeFile(store.Path()), before);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(Key, false));
    EXPECT_EQ(registry.ReadString("0"), "entry");
}

TEST(Registry, ReadsOfAKeyOpenedForLoadingShareOneBound) {
    TTempRegistry store;
    for (int n = 0; n <= 10; ++n)
        store.Put(Key, std::to_string(n), REG_SZ, std::string("entry\0", 6));
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(Key, false));
    TStoreLock lock(store.Path());
    ASSERT_TRUE(lock.Held());
    const auto start = TClock::now();
    for (int n = 0; n <= 10; ++n)
        EXPECT_EQ(registry.ReadString(std::to_string(n)), "");
    EXPECT_LT(TClock::now() - start, std::chrono::seconds(4)); // not 2 s for each value
}

const char* const ListKeys[] = {"SOFTWARE\\Quillmar\\Kestrolyn\\PortList",
                                "SOFTWARE\\Quillmar\\Kestrolyn\\MacroList",
                                "SOFTWARE\\Quillmar\\Kestrolyn\\FileList"};

// Stores a list of 11 values round after round, the three lists in turn, with texts of its
// own; exits 0 when every write went through.
[[noreturn]] void StoreRounds(const std::string& tag, int rounds) {
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        TRegistry registry;
        if (!registry.OpenKey(ListKeys[round % 3], true)) {
            ++failures;
            continue;
        }
        for (int n = 0; n <= 10; ++n) {
            try {
                registry.WriteString(std::to_string(n), tag + std::to_string(round));
            } catch (const ERegistryException&) {
                ++failures;
            }
        }
    }
    ::_exit(failures == 0 ? 0 : 1);
}

class ConcurrentWriters : public ::testing::TestWithParam<int> {};

TEST_P(ConcurrentWriters, KeepTheStoreValidAndEveryValueOneOfTheWrittenTexts) {
    TTempRegistry store;
    {
        TRegistry registry; // the store exists before the writers start, as after a first run
        ASSERT_TRUE(registry.OpenKey(Key, true));
    }
    constexpr int Rounds = 200;
    const int writers = GetParam();
    std::vector<pid_t> children;
    std::set<std::string> written;
    for (int w = 0; w < writers; ++w) {
        const std::string tag = "writer" + std::to_string(w) + "-";
        for (int round = 0; round < Rounds; ++round)
            written.insert(tag + std::to_string(round));
        const pid_t pid = ::fork();
        if (pid == 0)
            StoreRounds(tag, Rounds);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(StoreIntact(store.Path()));
    for (const char* key : ListKeys) {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, false));
        for (int n = 0; n <= 10; ++n)
            EXPECT_TRUE(written.count(registry.ReadString(std::to_string(n)))) << key << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Registry, ConcurrentWriters, ::testing::Values(2, 4));

} // namespace
