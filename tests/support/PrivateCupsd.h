#pragma once

#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cups/cups.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// A scheduler of the tests' own: its configuration, spool and logs in a temporary folder, its
// own listening socket, libcups pointed at it. Never the machine's scheduler. Stopped by its
// process id.
class TPrivateCupsd {
public:
    TPrivateCupsd() {
        ::chmod(FDir.Path().c_str(), 0755); // the backends run as the scheduler's user
        for (const char* sub : {"spool", "tmp", "cache", "run", "log"})
            std::filesystem::create_directory(FDir.Path(sub));
        FSocket = FDir.Path("cups.sock");
        std::ofstream(FDir.Path("cupsd.conf")) << "Listen " << FSocket << "\n"
                                               << "LogLevel warn\nWebInterface No\nBrowsing Off\n"
                                                  "DefaultAuthType None\n"
                                                  "<Location />\n  Order allow,deny\n  Allow all\n"
                                                  "</Location>\n<Policy default>\n  <Limit All>\n"
                                                  "    Order deny,allow\n  </Limit>\n</Policy>\n";
        std::ofstream files(FDir.Path("cups-files.conf"));
        files << "ServerRoot " << FDir.Path() << "\nRequestRoot " << FDir.Path("spool")
              << "\nTempDir " << FDir.Path("tmp") << "\nCacheDir " << FDir.Path("cache")
              << "\nStateDir " << FDir.Path("run") << "\nErrorLog " << FDir.Path("log/error_log")
              << "\nAccessLog " << FDir.Path("log/access_log") << "\nPageLog "
              << FDir.Path("log/page_log")
              << "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSandboxing Relaxed\n";
        files.close();
        if (!std::filesystem::exists("/usr/sbin/cupsd")) {
            FProblem = "cupsd is not installed";
            return;
        }
        FPid = Spawn({"/usr/sbin/cupsd", "-f", "-c", FDir.Path("cupsd.conf"), "-s",
                      FDir.Path("cups-files.conf")});
        for (int i = 0; i < 200 && !std::filesystem::exists(FSocket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (!std::filesystem::exists(FSocket)) {
            FProblem = "cupsd did not start: " + ReadWholeFile(FDir.Path("log/error_log"));
            return;
        }
        ::setenv("CUPS_SERVER", FSocket.c_str(), 1);
        cupsSetServer(FSocket.c_str());
    }
    TPrivateCupsd(const TPrivateCupsd&) = delete;
    TPrivateCupsd& operator=(const TPrivateCupsd&) = delete;
    ~TPrivateCupsd() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 200 && ::waitpid(FPid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            if (::waitpid(FPid, &status, WNOHANG) == 0) {
                ::kill(FPid, SIGKILL);
                ::waitpid(FPid, &status, 0);
            }
        }
        ::unsetenv("CUPS_SERVER");
    }

    // Empty when the scheduler runs; otherwise why it does not.
    const std::string& Problem() const { return FProblem; }
    const std::string& Socket() const { return FSocket; }

    // A raw queue whose device is the capture printer at port on loopback.
    bool AddRawQueue(const std::string& name, uint16_t port) {
        return Run({"/usr/sbin/lpadmin", "-h", FSocket, "-p", name, "-E", "-v",
                    "socket://127.0.0.1:" + std::to_string(port)}) == 0;
    }

    // Jobs the scheduler knows for a queue, finished or not.
    int JobCount(const std::string& queue) {
        cups_job_t* jobs = nullptr;
        const int count =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
        cupsFreeJobs(count, jobs);
        return count < 0 ? 0 : count;
    }

    std::string LastJobTitle(const std::string& queue) {
        cups_job_t* jobs = nullptr;
        const int count =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
        std::string title;
        for (int i = 0; i < count; ++i)
            title = jobs[i].title ? jobs[i].title : "";
        cupsFreeJobs(count, jobs);
        return title;
    }

private:
    static pid_t Spawn(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    static int Run(const std::vector<std::string>& args) {
        const pid_t pid = Spawn(args);
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) < 0)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TTempDir FDir;
    std::string FSocket;
    std::string FProblem;
    pid_t FPid = -1;
};

// The CUPS tests skip themselves where no scheduler can run, except on CI, where they fail.
#define REQUIRE_CUPSD(cupsd)                                                                       \
    do {                                                                                           \
        if (!(cupsd).Problem().empty()) {                                                          \
            if (std::getenv("CI"))                                                                 \
                FAIL() << (cupsd).Problem();                                                       \
            GTEST_SKIP() << (cupsd).Problem();                                                     \
        }                                                                                          \
    } while (0)
