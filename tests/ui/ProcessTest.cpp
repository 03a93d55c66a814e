#include "CapturePrinter.h"
#include "app/RecentLists.h"
#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "support/PermissionBits.h"
#include "support/TempRegistry.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the program as a separate process, offscreen, with a bounded wait; its exit code.
int RunProgram(const std::vector<std::string>& arguments, const std::string& registry) {
    std::vector<std::string> args{KESTROLYN_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    TChildProcess program(args, {"QT_QPA_PLATFORM=offscreen", "KESTROLYN_REGISTRY=" + registry});
    return program.Wait(std::chrono::seconds(30));
}

// A virtual X server of the test's own, on a display it picks itself.
class TVirtualDisplay {
public:
    TVirtualDisplay() {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        FNumberPipe = pipeFds[0];
        // No reset when the last client goes: a program connecting meanwhile would be refused.
        FServer.emplace(std::vector<std::string>{XvfbPath, "-displayfd", "3", "-nolisten", "tcp",
                                                 "-noreset", "-screen", "0", "1024x768x24"},
                        std::vector<std::string>{},
                        std::vector<std::pair<int, int>>{{pipeFds[1], 3}});
        ::close(pipeFds[1]);
        // The server writes its display number and a line end once it is ready; the pipe stays
        // open while it runs, so none of its writes fails.
        std::string number;
        pollfd ready{FNumberPipe, POLLIN, 0};
        char c = 0;
        while (FServer->Pid() > 0 && number.find('\n') == std::string::npos &&
               ::poll(&ready, 1, 20000) == 1 && ::read(FNumberPipe, &c, 1) == 1)
            number += c;
        if (number.find('\n') != std::string::npos)
            FName = ":" + std::to_string(std::atoi(number.c_str()));
    }
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;
    ~TVirtualDisplay() {
        if (FServer) {
            FServer->Signal(SIGTERM);
            FServer->Wait(std::chrono::seconds(10));
        }
        if (FNumberPipe >= 0)
            ::close(FNumberPipe);
    }
    static bool Available() { return ::access(XvfbPath, X_OK) == 0; }
    // ":N", or empty when the server did not start.
    const std::string& Name() const { return FName; }

private:
    static constexpr const char* XvfbPath = "/usr/bin/Xvfb";
    std::optional<TChildProcess> FServer;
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

// Starting and ending loads neither the spooler's library nor an image plugin: the spooler
// backend is loaded when first used, and the window's pictures are read by Qt's own readers.
TEST(Process, StartLoadsNoSpoolerLibraryAndNoImagePlugin) {
    TTempRegistry store;
    const TProgramRun run = RunToEnd(
        {KESTROLYN_BINARY, "-CLOSE"},
        {"QT_QPA_PLATFORM=offscreen", "KESTROLYN_REGISTRY=" + store.Path(), "LD_DEBUG=files"});
    EXPECT_EQ(run.Status, 0);
    // The dynamic loader reports every object it loads.
    ASSERT_NE(run.Err.find("libQt6Widgets"), std::string::npos) << run.Err.substr(0, 2000);
    for (const char* unwanted : {"libcups", "kestrolyn-cups", "/imageformats/"})
        EXPECT_EQ(run.Err.find(unwanted), std::string::npos) << unwanted;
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

TEST(Process, StoreLockedOverTheEndDelaysItOnlyBriefly) {
    TTempRegistry store;
    store.Put(PortListKey, "0", 1, std::string("192.0.2.99\0", 11));
    TCaptureOptions options;
    options.Paused = true;
    TCapturePrinter printer(options);
    const std::string file = store.Dir().Write("a.prn", PatternBytes(3000, 1));
    TChildProcess program(
        {KESTROLYN_BINARY, "-IP", "127.0.0.1:" + std::to_string(printer.Port()), file, "-CLOSE"},
        {"QT_QPA_PLATFORM=offscreen", "KESTROLYN_REGISTRY=" + store.Path()});
    // The run has begun, so the lists were loaded; another program now keeps the store locked
    // past the program's end.
    ASSERT_TRUE(printer.WaitForConnections(1));
    const std::string before = ReadWholeFile(store.Path());
    TStoreLock lock(store.Path());
    ASSERT_TRUE(lock.Held());
    printer.SetPaused(false);
    // Storing gives up after a few seconds for the three lists together.
    EXPECT_EQ(program.Wait(std::chrono::seconds(15)), 0);
    lock.Release();
    ASSERT_TRUE(printer.WaitForJobs(1));
    EXPECT_EQ(printer.Jobs().at(0), ReadWholeFile(file));
    EXPECT_EQ(ReadWholeFile(store.Path()), before);
}

// The session ends (SIGTERM at shutdown, SIGHUP when the terminal goes): the program ends as on
// Exit and stores its lists, during a run (cancelled) or after it. The store holds its entries
// at values "1" and "2", so that storing them back shows as the values "0" and "1".
TEST(Process, EndOfTheSessionStoresTheListsAndEnds) {
    const struct {
        int Signal;
        bool DuringRun;
    } cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGTERM, false}};
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.Signal) + (c.DuringRun ? " run" : " idle");
        TTempRegistry store;
        store.Put(PortListKey, "2", 1, std::string("192.0.2.99\0", 11));
        store.Put(FileListKey, "1", 1, std::string("/tmp/last.prn\0", 14));
        TCaptureOptions options;
        options.Paused = c.DuringRun;
        TCapturePrinter printer(options);
        const std::string file = store.Dir().Write("a.prn", PatternBytes(3000, 1));
        TChildProcess program(
            {KESTROLYN_BINARY, "-IP", "127.0.0.1:" + std::to_string(printer.Port()), file},
            {"QT_QPA_PLATFORM=offscreen", "KESTROLYN_REGISTRY=" + store.Path()});
        // The window is up and its start-up run has begun, or (not paused) sent the file.
        ASSERT_TRUE(c.DuringRun ? printer.WaitForConnections(1) : printer.WaitForJobs(1)) << label;
        program.Signal(c.Signal);
        // A box would wait for a person: the bounded wait would then fail.
        EXPECT_EQ(program.Wait(std::chrono::seconds(20)), 0) << label << program.Err();
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(PortListKey, false)) << label;
        EXPECT_EQ(registry.ReadString("0"), "192.0.2.99") << label;
        ASSERT_TRUE(registry.OpenKey(FileListKey, false)) << label;
        EXPECT_EQ(registry.ReadString("0"), "/tmp/last.prn") << label;
        EXPECT_TRUE(StoreIntact(store.Path())) << label;
    }
}

TEST(Process, ReadOnlyStoreFolderEndsACloseRunWithoutABox) {
    TTempRegistry store;
    store.Put(PortListKey, "0", 1, std::string("192.0.2.99\0", 11));
    const std::string before = ReadWholeFile(store.Path());
    const std::string folder = store.Dir().Path();
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // Restores the folder's mode on every way out, so that it can be removed.
    const std::unique_ptr<const char, void (*)(const char*)> restore(
        folder.c_str(), [](const char* path) { ::chmod(path, 0700); });
    const std::vector<std::string> probe =
        WithPermissionBits({"/bin/sh", "-c", "! touch \"$0\" 2>/dev/null", folder + "/probe"});
    if (probe.empty() || TChildProcess(probe).Wait(std::chrono::seconds(10)) != 0)
        GTEST_SKIP() << "the permission bits do not hold here, even without root's overrides";
    // The stored entry is loaded, and storing it back fails: the folder takes no journal.
    TChildProcess program(WithPermissionBits({KESTROLYN_BINARY, "-CLOSE"}),
                          {"QT_QPA_PLATFORM=offscreen", "KESTROLYN_REGISTRY=" + store.Path()});
    // An error box would wait for a person: the bounded run would then fail.
    EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 0) << program.Err();
    EXPECT_EQ(ReadWholeFile(store.Path()), before);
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
    TChildProcess program(
        {KESTROLYN_BINARY, "-IP", "127.0.0.1:" + std::to_string(closedPort), file},
        {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name(), "KESTROLYN_REGISTRY=" + store.Path()});
    ASSERT_GT(program.Pid(), 0);
    std::string names;
    for (int i = 0; i < 400; ++i) {
        names = WindowNames(display.Name());
        if (names.find("\"Kestrolyn\":") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    program.Signal(SIGKILL); // the error box would wait for a person
    program.Wait();
    EXPECT_NE(names.find("\"Kestrolyn Version 0.4\":"), std::string::npos) << names;
    EXPECT_NE(names.find("\"Kestrolyn\":"), std::string::npos) << names;
    EXPECT_EQ(names.find("\xe2\x80\x94"), std::string::npos) << names; // no " — Kestrolyn"
}

} // namespace
