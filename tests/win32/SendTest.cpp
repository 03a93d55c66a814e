#include "jobs/MacroJob.h"
#include "support/Stage.h"
#include "support/WinTemp.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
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

// The program running, ended (by its process) when this ends if it has not ended by itself.
class TRunningSend {
public:
    explicit TRunningSend(const std::string& arguments) {
        std::string command = "\"" + SendProgram() + "\" " + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        FStarted = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, &startup, &FProcess) != 0;
    }
    TRunningSend(const TRunningSend&) = delete;
    TRunningSend& operator=(const TRunningSend&) = delete;
    ~TRunningSend() {
        if (!FStarted)
            return;
        End();
        ::CloseHandle(FProcess.hThread);
        ::CloseHandle(FProcess.hProcess);
    }

    bool Started() const { return FStarted; }
    HANDLE Process() const { return FProcess.hProcess; }
    HANDLE JobThread() const { return FProcess.hThread; }
    // Ends the program if it still runs, as the system ends a process; its exit code.
    DWORD End() {
        ::TerminateProcess(FProcess.hProcess, 1);
        ::WaitForSingleObject(FProcess.hProcess, 10000);
        DWORD code = 0;
        ::GetExitCodeProcess(FProcess.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION FProcess{};
    bool FStarted = false;
};

// Runs the program to its end (bounded); its exit code, or -1 when it could not run or did
// not end in time. An input handle (inheritable) becomes the program's standard input and is
// closed here once the program has it, so that the program holds the only reading end.
int RunSend(const std::string& arguments, HANDLE input = nullptr) {
    std::string command = "\"" + SendProgram() + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (input != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        // The program's errors go where the test's go, when the test's can be inherited.
        startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        ::SetHandleInformation(startup.hStdOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        ::SetHandleInformation(startup.hStdError, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION process{};
    const BOOL started =
        ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, input != nullptr, 0, nullptr,
                         nullptr, &startup, &process);
    if (input != nullptr)
        ::CloseHandle(input);
    if (!started)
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

// A pipe whose reading end a program takes as its standard input, and a thread writing the
// bytes to it in pieces, then closing it. Only the reading end is inherited: a program holding
// the writing end too would never see the pipe end. The writer stops once the reader is gone.
class TPipeFeed {
public:
    explicit TPipeFeed(std::string bytes) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE writer = nullptr;
        if (!::CreatePipe(&FReader, &writer, &inherited, 65536))
            return;
        ::SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0);
        FWriting = std::thread([writer, bytes = std::move(bytes)] {
            constexpr size_t piece = 30000;
            for (size_t at = 0; at < bytes.size(); at += piece) {
                const auto count = static_cast<DWORD>(std::min(piece, bytes.size() - at));
                DWORD written = 0;
                if (!::WriteFile(writer, bytes.data() + at, count, &written, nullptr) ||
                    written != count)
                    break;
            }
            ::CloseHandle(writer);
        });
    }
    TPipeFeed(const TPipeFeed&) = delete;
    TPipeFeed& operator=(const TPipeFeed&) = delete;
    ~TPipeFeed() {
        if (FReader != nullptr)
            ::CloseHandle(FReader);
        if (FWriting.joinable())
            FWriting.join();
    }
    // The reading end, handed over to RunSend.
    HANDLE TakeReader() { return std::exchange(FReader, nullptr); }

private:
    HANDLE FReader = nullptr;
    std::thread FWriting;
};

// A file opened for reading as a program's standard input (inheritable), as "< name" gives it.
HANDLE InheritedFile(const std::string& name) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherited,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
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

// A FILE of "-" is the program's standard input, read to its end whatever it is: a pipe whose
// writer sends in pieces and then closes it, or a file given with <. Given twice, it is refused
// before anything is sent.
TEST_F(Win32Send, StandardInputReachesTheNetworkPrinterWhole) {
    const auto printer = FStage.StartPrinter();
    const std::string destination = "IP:127.0.0.1:" + std::to_string(printer.Port);
    const std::string bytes = PatternBytes(250000);
    {
        TPipeFeed pipe(bytes);
        EXPECT_EQ(RunSend(FileArguments(destination, "-"), pipe.TakeReader()), 0);
    }
    EXPECT_EQ(RunSend(FileArguments(destination, "-"), InheritedFile(FDir.Write("a.prn", bytes))),
              0);
    EXPECT_EQ(RunSend(FileArguments(destination, "-") + " -"), 2);
    ASSERT_EQ(FStage.WaitForJobs(printer, 2), 2u);
    EXPECT_TRUE(FStage.Job(printer, 0) == bytes);
    EXPECT_TRUE(FStage.Job(printer, 1) == bytes);
    EXPECT_EQ(FStage.Connections(printer), 2u);
}

TEST_F(Win32Send, AFailureEndsTheProgramWithAnError) {
    const auto printer = FStage.StartPrinter();
    FStage.Stop(printer);
    // The exit statuses of a failed printer and of a file that cannot be read.
    EXPECT_EQ(RunSend(MacroArguments("IP:127.0.0.1:" + std::to_string(printer.Port), 1)), 4);
    EXPECT_EQ(RunSend(FileArguments("LPT2", FDir.Path("missing.prn"))), 3);
    // A printer that resets once the socket buffers hold the whole job: the reset comes while
    // the program waits for delivery.
    const auto resetting = FStage.StartPrinter(100000);
    EXPECT_EQ(RunSend(FileArguments("IP:127.0.0.1:" + std::to_string(resetting.Port),
                                    FDir.Write("a.prn", PatternBytes(120000)))),
              4);
}

// Closing the console window ends the program as soon as its control handler returns (Windows
// allows 5 s). The handler holds the program until the cancelled job has reset its connection,
// so that the printer never takes the cut job for a whole one. Wine's console neither sends the
// event when its window closes nor ends the program after the handlers, so the test does both
// as Windows does: it runs the system's control routine (CtrlRoutine) for the event on a thread
// of the program's, and ends the program once that routine has returned. The job's thread is
// held meanwhile, as the system may leave it unscheduled while the handler runs; it goes on once
// the handler has held the program for a second without returning.
TEST_F(Win32Send, ClosingTheConsoleResetsTheConnectionBeforeTheProgramEnds) {
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
    ASSERT_NE(routine, nullptr);
    const auto printer = FStage.StartPrinter();
    FStage.Pause(printer, true); // the job stays cut: more than the buffers hold
    const std::string bytes = PatternBytes(size_t{16} << 20);
    TRunningSend send(FileArguments("IP:127.0.0.1:" + std::to_string(printer.Port),
                                    FDir.Write("big.prn", bytes)));
    ASSERT_TRUE(send.Started());
    ASSERT_EQ(FStage.WaitForConnections(printer, 1), 1u);
    ASSERT_NE(::SuspendThread(send.JobThread()), static_cast<DWORD>(-1));
    const HANDLE control = ::CreateRemoteThread(
        send.Process(), nullptr, 0, routine,
        reinterpret_cast<void*>(static_cast<uintptr_t>(CTRL_CLOSE_EVENT)), 0, nullptr);
    const bool returned =
        control != nullptr && ::WaitForSingleObject(control, 1000) == WAIT_OBJECT_0;
    ::ResumeThread(send.JobThread());
    ASSERT_NE(control, nullptr);
    if (!returned) {
        // The program ends by itself once the job is over, and the handler's thread with it.
        EXPECT_EQ(::WaitForSingleObject(control, 20000), WAIT_OBJECT_0);
    }
    ::CloseHandle(control);
    send.End();
    FStage.Pause(printer, false);
    ASSERT_EQ(FStage.WaitForJobs(printer, 1), 1u);
    EXPECT_TRUE(FStage.SenderReset(printer, 0)) << "the printer saw an orderly end";
}
