// kestrolyn-send reading a --to-file list that does not come: a FIFO nobody writes, a writer
// that stalls, standard input that stalls. Ctrl-C and SIGTERM end the wait, as they end a job's.
#include "support/ChildProcess.h"
#include "support/SendProgram.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Whether the process catches both signals by now: only then does one ask it to cancel rather
// than end it at once.
bool CatchesInterrupts(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0)
            continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        const auto bit = [](int signal) { return 1ULL << (signal - 1); };
        return (caught & bit(SIGINT)) && (caught & bit(SIGTERM));
    }
    return false;
}

TEST(ListFile, AListThatDoesNotComeEndsOnASignal) {
    TTempDir dir;
    const std::string file = dir.Write("a.prn", "data");
    const std::string fifo = dir.Path("list");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const struct {
        const char* Name;
        int Signal;
        bool Writer;        // the test holds the FIFO open for writing, after a line
        bool StandardInput; // the list is standard input, a pipe the test never writes
    } cases[] = {{"FIFO without a writer", SIGINT, false, false},
                 {"FIFO whose writer stalls", SIGTERM, true, false},
                 {"standard input that stalls", SIGINT, false, true}};
    for (const auto& c : cases) {
        int writer = -1;
        if (c.Writer) {
            // Read and write: the open does not wait for a reader, and the FIFO keeps its writer.
            writer = ::open(fifo.c_str(), O_RDWR);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::write(writer, "IP:127.0.0.1:9\n", 15), 15);
        }
        std::vector<std::string> arguments =
            c.StandardInput
                ? std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" --to-file - \"$1\" 0<&3",
                                           KESTROLYN_SEND_BINARY, file}
                : std::vector<std::string>{KESTROLYN_SEND_BINARY, "--to-file", fifo, file};
        TChildProcess send(arguments, {}, {{input[0], 3}});
        bool ready = false;
        for (int i = 0; i < 1000 && !(ready = CatchesInterrupts(send.Pid())); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(ready) << c.Name << ": " << send.Err();
        send.Signal(c.Signal);
        EXPECT_EQ(send.Wait(std::chrono::seconds(10)), 5) << c.Name;
        EXPECT_EQ(send.Err(), "kestrolyn-send: Canceled by user.\n") << c.Name;
        if (writer >= 0)
            ::close(writer);
    }
    ::close(input[0]);
    ::close(input[1]);
}

} // namespace
