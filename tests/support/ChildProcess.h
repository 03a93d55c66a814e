#pragma once

#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

// A program run as a child process: standard input empty, standard output and error kept in
// files, every wait bounded; a child still running at the end is killed by its process id.
class TChildProcess {
public:
    // environment: "NAME=value" entries that replace or add to the test's own. passed: our
    // descriptors (above 2) the child gets, each under the number paired with it.
    explicit TChildProcess(std::vector<std::string> arguments,
                           const std::vector<std::string>& environment = {},
                           const std::vector<std::pair<int, int>>& passed = {}) {
        const auto nameOf = [](const std::string& entry) {
            return entry.substr(0, entry.find('='));
        };
        std::vector<std::string> env = environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto& mine : environment)
                replaced = replaced || nameOf(mine) == nameOf(entry);
            if (!replaced)
                env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, FDir.Path("out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, FDir.Path("err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const auto& [ours, theirs] : passed)
            posix_spawn_file_actions_adddup2(&actions, ours, theirs);
        if (::posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (FPid > 0)
            FProcess = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0));
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess() {
        if (FPid > 0 && !FEnded) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
        if (FProcess >= 0)
            ::close(FProcess);
    }

    pid_t Pid() const { return FPid; }
    void Signal(int signal) const {
        if (FPid > 0 && !FEnded)
            ::kill(FPid, signal);
    }

    // The exit status; -1 when the child did not start or was killed for running past the
    // limit; 128 + the signal's number when a signal ended it.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        if (FPid <= 0)
            return -1;
        if (FEnded)
            return FStatus;
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        pid_t got = 0;
        while ((got = ::wait4(FPid, &status, WNOHANG, &FUsage)) == 0 &&
               std::chrono::steady_clock::now() < end)
            Await(end);
        if (got == 0) {
            ::kill(FPid, SIGKILL);
            ::wait4(FPid, &status, 0, &FUsage);
            FEnded = true;
            return FStatus = -1;
        }
        FEnded = true;
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return FStatus;
    }

    std::string Out() const { return ReadWholeFile(FDir.Path("out")); }
    std::string Err() const { return ReadWholeFile(FDir.Path("err")); }
    // The child's peak resident memory, once Wait has seen it end.
    long MaxRssKiB() const { return FUsage.ru_maxrss; }

private:
    // Sleeps until the child ends or the time comes: woken by the end itself through the
    // process's descriptor, so that a benchmark's times stay exact; in short steps where the
    // system gives no such descriptor.
    void Await(std::chrono::steady_clock::time_point end) const {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (FProcess < 0) {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
            return;
        }
        pollfd ended{FProcess, POLLIN, 0};
        ::poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    }

    TTempDir FDir;
    pid_t FPid = -1;
    int FProcess = -1;
    rusage FUsage{};
    bool FEnded = false;
    int FStatus = -1;
};

// Runs a program to its end (bounded) and gives its exit status, output and errors.
struct TProgramRun {
    int Status;
    std::string Out, Err;
};
inline TProgramRun RunToEnd(std::vector<std::string> arguments,
                            const std::vector<std::string>& environment = {}) {
    TChildProcess child(std::move(arguments), environment);
    const int status = child.Wait();
    return {status, child.Out(), child.Err()};
}
