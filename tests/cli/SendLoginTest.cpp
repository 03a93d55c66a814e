// kestrolyn-send and a spooler queue that wants a login: the password is asked on the terminal,
// as lp asks, and the right one prints the job.
#include "CapturePrinter.h"
#include "support/ChildProcess.h"
#include "support/PrivateCupsd.h"
#include "support/SchedulerUser.h"
#include "support/TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// A pseudo-terminal that becomes a program's controlling terminal (its standard input, under
// setsid --ctty), read and typed on by the test.
class TAnsweringTerminal {
public:
    TAnsweringTerminal() {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
            return;
        FSlave = ::open(::ptsname(FMaster), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    TAnsweringTerminal(const TAnsweringTerminal&) = delete;
    TAnsweringTerminal& operator=(const TAnsweringTerminal&) = delete;
    ~TAnsweringTerminal() {
        CloseSlave();
        if (FMaster >= 0)
            ::close(FMaster);
    }

    bool Open() const { return FMaster >= 0 && FSlave >= 0; }
    int Slave() const { return FSlave; }
    // Once the program has its copy.
    void CloseSlave() {
        if (FSlave >= 0)
            ::close(FSlave);
        FSlave = -1;
    }

    // Reads what the program writes until text has appeared count times: false when the
    // program closed its side first (it ended), or after limit.
    bool WaitFor(const std::string& text, size_t count, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Occurrences(text) < count) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd readable{FMaster, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[1024];
            const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            FText.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    bool Type(const std::string& keys) const {
        return ::write(FMaster, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    const std::string& Text() const { return FText; }

private:
    size_t Occurrences(const std::string& text) const {
        size_t count = 0;
        for (size_t at = FText.find(text); at != std::string::npos; at = FText.find(text, at + 1))
            ++count;
        return count;
    }

    int FMaster = -1, FSlave = -1;
    std::string FText;
};

TEST(SendLogin, TheRightPasswordTypedOnTheTerminalPrintsTheJob) {
    const TSchedulerUser user;
    REQUIRE_SCHEDULER_USER(user);
    TCapturePrinter printer;
    TPrivateCupsd cupsd(user.Launcher());
    REQUIRE_CUPSD(cupsd);
    ASSERT_TRUE(cupsd.AddRawQueue("capture", printer.Port()));
    ASSERT_TRUE(cupsd.RequireLogin("capture"));
    TTempDir dir;
    const std::string bytes = PatternBytes(70000, 5);
    const std::string file = dir.Write("job.prn", bytes);
    TAnsweringTerminal terminal;
    ASSERT_TRUE(terminal.Open());
    TChildProcess send(
        {"/usr/bin/setsid", "--ctty", KESTROLYN_SEND_BINARY, "spooler:capture", file},
        {"CUPS_USER=" + user.Name()}, {{terminal.Slave(), 0}});
    terminal.CloseSlave();
    const std::string question = "Password for " + user.Name() + " on ";
    ASSERT_TRUE(terminal.WaitFor(question, 1, std::chrono::seconds(30)))
        << terminal.Text() << send.Err();
    ASSERT_TRUE(terminal.Type(user.Password() + "\n"));
    // The login is taken: the program ends without asking again.
    ASSERT_FALSE(terminal.WaitFor(question, 2, std::chrono::seconds(60))) << terminal.Text();
    EXPECT_EQ(send.Wait(), 0) << send.Err();
    ASSERT_TRUE(printer.WaitForJobs(1, std::chrono::seconds(60)));
    EXPECT_TRUE(printer.Job(0) == bytes);
    // Typed with the terminal's echo off: the password was never shown.
    EXPECT_EQ(terminal.Text().find(user.Password()), std::string::npos) << terminal.Text();
}

} // namespace
