#include "CapturePrinter.h"
#include "platform/Registry.h"
#include "support/TempRegistry.h"
#include "ui/RecentLists.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Starts a program with the environment given, on top of this one's; its process id, or -1.
pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& settings,
            const posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = settings;
    const auto isSet = [&](const std::string& entry) {
        for (const std::string& setting : settings)
            if (entry.compare(0, setting.find('=') + 1, setting, 0, setting.find('=') + 1) == 0)
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!isSet(*e))
            env.emplace_back(*e);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// Waits, bounded, for a process to end; its exit code, or -2 when it had to be killed.
int WaitForExit(pid_t pid, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// Runs the program as a separate process, offscreen, with a bounded wait; its exit code.
int RunProgram(const std::vector<std::string>& arguments, const std::string& registry) {
    std::vector<std::string> args{KESTROLYN_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const pid_t pid = Spawn(args, {"QT_QPA_PLATFORM=offscreen", "KESTROLYN_REGISTRY=" + registry});
    return pid < 0 ? -1 : WaitForExit(pid);
}

// A virtual X server of the test's own, on a display it picks itself.
class TVirtualDisplay {
public:
    TVirtualDisplay() {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        FNumberPipe = pipeFds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // No reset when the last client goes: a program connecting meanwhile would be refused.
        FPid = Spawn({XvfbPath, "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0",
                      "1024x768x24"},
                     {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        // The server writes its display number and a line end once it is ready; the pipe stays
        // open while it runs, so none of its writes fails.
        std::string number;
        pollfd ready{FNumberPipe, POLLIN, 0};
        char c = 0;
        while (FPid > 0 && number.find('\n') == std::string::npos &&
               ::poll(&ready, 1, 20000) == 1 && ::read(FNumberPipe, &c, 1) == 1)
            number += c;
        if (number.find('\n') != std::string::npos)
            FName = ":" + std::to_string(std::atoi(number.c_str()));
    }
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;
    ~TVirtualDisplay() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            WaitForExit(FPid, std::chrono::seconds(10));
        }
        if (FNumberPipe >= 0)
            ::close(FNumberPipe);
    }
    static bool Available() { return ::access(XvfbPath, X_OK) == 0; }
    // ":N", or empty when the server did not start.
    const std::string& Name() const { return FName; }

private:
    static constexpr const char* XvfbPath = "/usr/bin/Xvfb";
    pid_t FPid = -1;
    int FNumberPipe = -1;
    std::string FName;
};

// The names of the display's windows, as a window manager reads them.
std::string WindowNames(const std::string& display) {
    const std::string command = "xwininfo -root -tree -display " + display + " 2>/dev/null";
    std::string names;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, out))
            names += line;
        ::pclose(out);
    }
    return names;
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

namespace {

TEST(Process, TitlesOnARealDisplayAreTheProgramsOwnTexts) {
    if (!TVirtualDisplay::Available() || ::system("command -v xwininfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no Xvfb or xwininfo";
    TVirtualDisplay display;
    ASSERT_FALSE(display.Name().empty());
    TTempRegistry store;
    const std::string file = store.Dir().Write("a.prn", "abc");
    uint16_t closedPort = 0;
    {
        TCapturePrinter gone;
        closedPort = gone.Port();
    }
    // A run that fails at once: the main window and the error box are up together.
    const pid_t program = Spawn(
        {KESTROLYN_BINARY, "-IP", "127.0.0.1:" + std::to_string(closedPort), file},
        {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name(), "KESTROLYN_REGISTRY=" + store.Path()});
    ASSERT_GT(program, 0);
    std::string names;
    for (int i = 0; i < 400; ++i) {
        names = WindowNames(display.Name());
        if (names.find("\"Kestrolyn\":") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(program, SIGKILL); // the error box would wait for a person
    WaitForExit(program);
    EXPECT_NE(names.find("\"Kestrolyn Version 0.4\":"), std::string::npos) << names;
    EXPECT_NE(names.find("\"Kestrolyn\":"), std::string::npos) << names;
    EXPECT_EQ(names.find("\xe2\x80\x94"), std::string::npos) << names; // no " — Kestrolyn"
}

} // namespace
