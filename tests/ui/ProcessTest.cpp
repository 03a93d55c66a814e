#include "CapturePrinter.h"
#include "platform/Registry.h"
#include "support/RegistryStore.h"
#include "ui/RecentLists.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// Runs the program as a separate process, offscreen, with a bounded wait; its exit code.
int RunProgram(const std::vector<std::string>& arguments, const std::string& registry) {
    std::vector<std::string> args{KESTROLYN_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "KESTROLYN_REGISTRY=" + registry};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("KESTROLYN_REGISTRY=", 0) != 0)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    for (int i = 0; i < 600 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(Process, ArgumentsPrintTwoFilesAndEndTheProgramLeavingTheListsAsTheyWere) {
    TTempRegistry store;
    store.Put(PortListKey, "0", 1, std::string("192.0.2.99\0", 11));
    store.Put(FileListKey, "0", 1, std::string("/tmp/last.prn\0", 14));
    TCapturePrinter printer;
    const std::string a = store.Dir().Write("a.prn", PatternBytes(70000, 1));
    const std::string b = store.Dir().Write("b.prn", PatternBytes(1025, 2));
    const std::string address = "127.0.0.1:" + std::to_string(printer.Port());
    EXPECT_EQ(RunProgram({"-IP", address, a, b, "-CLOSE"}, store.Path()), 0);
    ASSERT_TRUE(printer.WaitForJobs(2));
    EXPECT_EQ(printer.Jobs().at(0), ReadWholeFile(a));
    EXPECT_EQ(printer.Jobs().at(1), ReadWholeFile(b));

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(PortListKey, false));
    EXPECT_EQ(registry.ReadString("0"), "192.0.2.99");
    EXPECT_EQ(registry.ReadString("1"), "");
    ASSERT_TRUE(registry.OpenKey(FileListKey, false));
    EXPECT_EQ(registry.ReadString("0"), "/tmp/last.prn");
    EXPECT_EQ(registry.ReadString("1"), "");
    EXPECT_TRUE(StoreIntact(store.Path()));
}

TEST(Process, UnusableStoreStartsWithEmptyListsSilentlyAndStaysAsItWas) {
    TTempRegistry store;
    const std::string corrupt =
        store.Dir().Write("corrupt.sqlite3", "SQLite format 3" + std::string(100, '\x7f'));
    const std::string folder = store.Dir().Path();
    // What a path holds: a file's bytes, or a folder's entries.
    const auto contents = [](const std::string& path) {
        if (!std::filesystem::is_directory(path))
            return ReadWholeFile(path);
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names += entry.path().filename().string() + "\n";
        return names;
    };
    for (const std::string& path : {corrupt, folder}) {
        const std::string before = contents(path);
        // An error box would wait for a person: the bounded run would then fail.
        EXPECT_EQ(RunProgram({"-CLOSE"}, path), 0) << path;
        EXPECT_EQ(contents(path), before) << path;
    }
}

} // namespace
