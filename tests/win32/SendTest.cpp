#include "jobs/MacroJob.h"
#include "support/Stage.h"
#include "support/WinTemp.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <windows.h>

// kestrolyn-send.exe, the program as a whole, under Wine: a file and a macro through each
// destination, byte for byte.
namespace {

// The program's Windows name: its path as the build gives it, on the drive Wine maps to /.
std::string SendProgram() {
    std::string path = "Z:" KESTROLYN_SEND_PROGRAM;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Runs the program to its end (bounded); its exit code, or -1 when it could not run or did
// not end in time.
int RunSend(const std::string& arguments) {
    std::string command = "\"" + SendProgram() + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &code);
    else
        ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// kestrolyn-send DESTINATION FILE
std::string FileArguments(const std::string& destination, const std::string& path) {
    return "\"" + destination + "\" \"" + path + "\"";
}

// kestrolyn-send --macro N DESTINATION
std::string MacroArguments(const std::string& destination, int number) {
    return "--macro " + std::to_string(number) + " \"" + destination + "\"";
}

class Win32Send : public testing::Test {
protected:
    void SetUp() override {
        if (!FStage.Problem().empty())
            GTEST_FAIL() << FStage.Problem();
    }

    TStage FStage;
    TWinTempDir FDir;
};

} // namespace

TEST_F(Win32Send, AFileAndAMacroReachTheNetworkPrinter) {
    const auto printer = FStage.StartPrinter();
    const std::string destination = "IP:127.0.0.1:" + std::to_string(printer.Port);
    const std::string bytes = PatternBytes(250000);
    EXPECT_EQ(RunSend(FileArguments(destination, FDir.Write("a.prn", bytes))), 0);
    EXPECT_EQ(RunSend(MacroArguments(destination, 17)), 0);
    ASSERT_EQ(FStage.WaitForJobs(printer, 2), 2u);
    EXPECT_EQ(FStage.Job(printer, 0), bytes);
    EXPECT_EQ(FStage.Job(printer, 1), MacroInvocation(17));
}

TEST_F(Win32Send, AFileAndAMacroReachLpt1) {
    FStage.MapDevice("lpt1", "fifo");
    const std::string bytes = PatternBytes(70000);
    EXPECT_EQ(RunSend(FileArguments("LPT1", FDir.Write("a.prn", bytes))), 0);
    EXPECT_EQ(RunSend(MacroArguments("LPT1", 3)), 0);
    const std::string expected = bytes + MacroInvocation(3);
    EXPECT_EQ(FStage.DeviceBytes("lpt1", expected.size(), 10000), expected);
}

TEST_F(Win32Send, AFileAndAMacroReachTheSpoolersRawQueue) {
    const auto printer = FStage.StartPrinter();
    FStage.PointQueue("KestrolynRaw", printer);
    const std::string bytes = PatternBytes(120000);
    EXPECT_EQ(RunSend(FileArguments("spooler:KestrolynRaw", FDir.Write("a.prn", bytes))), 0);
    ASSERT_EQ(FStage.WaitForJobs(printer, 1, 30000), 1u);
    EXPECT_EQ(RunSend(MacroArguments("spooler:KestrolynRaw", 42)), 0);
    ASSERT_EQ(FStage.WaitForJobs(printer, 2, 30000), 2u);
    EXPECT_EQ(FStage.Job(printer, 0), bytes);
    EXPECT_EQ(FStage.Job(printer, 1), MacroInvocation(42));
    EXPECT_EQ(FStage.QueueJobs("KestrolynRaw").second, "Quillmar Print Job");
}

TEST_F(Win32Send, AFailureEndsTheProgramWithAnError) {
    const auto printer = FStage.StartPrinter();
    FStage.Stop(printer);
    // The exit statuses of a failed printer and of a file that cannot be read.
    EXPECT_EQ(RunSend(MacroArguments("IP:127.0.0.1:" + std::to_string(printer.Port), 1)), 4);
    EXPECT_EQ(RunSend(FileArguments("LPT2", FDir.Path("missing.prn"))), 3);
}
