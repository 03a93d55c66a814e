#pragma once

#include "support/ChildProcess.h"
#include "support/RequireStage.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

// A scheduler of the tests' own: its configuration, spool and logs in a temporary folder, its
// own listening socket, libcups pointed at it. Never the machine's scheduler. Stopped by its
// process id.
class TPrivateCupsd {
public:
    // launcher: a command the scheduler's start runs under (a mount namespace of its own).
    explicit TPrivateCupsd(std::vector<std::string> launcher = {}) {
        // The same scheduler the demo and the benchmarks start: scripts/private-cupsd.sh.
        ::chmod(FDir.Path().c_str(), 0755); // the backends run as the scheduler's user
        const std::string root = FDir.Path("cups");
        FSocket = root + "/cups.sock";
        if (!std::filesystem::exists("/usr/sbin/cupsd")) {
            FProblem = "cupsd is not installed";
            return;
        }
        launcher.insert(
            launcher.end(),
            {"/bin/bash", KESTROLYN_SOURCE_DIR "/scripts/private-cupsd.sh", "start", root});
        const bool started = Run(launcher) == 0;
        std::ifstream(root + "/cupsd.pid") >> FPid;
        if (!started || FPid <= 0) {
            FProblem = "cupsd did not start: " + ReadWholeFile(root + "/log/error_log");
            return;
        }
        ::setenv("CUPS_SERVER", FSocket.c_str(), 1);
        cupsSetServer(FSocket.c_str());
    }
    TPrivateCupsd(const TPrivateCupsd&) = delete;
    TPrivateCupsd& operator=(const TPrivateCupsd&) = delete;
    ~TPrivateCupsd() {
        // Not our child (the script started it): ended by its process id, waited for, bounded.
        // A stopped scheduler is continued, or it would never see the end signal.
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::kill(FPid, SIGCONT);
            for (int i = 0; i < 200 && Running(FPid); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            if (Running(FPid))
                ::kill(FPid, SIGKILL);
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

    // The queue keeps its printer but refuses new jobs.
    bool RejectJobs(const std::string& queue) {
        return Run({"/usr/sbin/cupsreject", "-h", FSocket, queue}) == 0;
    }

    // Jobs to the queue want a login (Basic, any user of the machine).
    bool RequireLogin(const std::string& queue) {
        return Run({"/usr/sbin/lpadmin", "-h", FSocket, "-p", queue, "-o",
                    "printer-op-policy=login"}) == 0;
    }

    // The scheduler's default destination.
    bool SetDefault(const std::string& queue) {
        return Run({"/usr/sbin/lpadmin", "-h", FSocket, "-d", queue}) == 0;
    }

    // The queue keeps taking jobs but does not print them (stopped, "paused").
    bool Disable(const std::string& queue) {
        return Run({"/usr/sbin/cupsdisable", "-h", FSocket, queue}) == 0;
    }

    // Every new job of the queue is held until released.
    bool HoldNewJobs(const std::string& queue) {
        return Run({"/usr/sbin/lpadmin", "-h", FSocket, "-p", queue, "-o",
                    "job-hold-until-default=indefinite"}) == 0;
    }

    // The printer-state-reasons the queue reports, as a printer's backend would set them.
    bool SetReasons(const std::string& queue, const std::string& reason) {
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/printers/%s", queue.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", nullptr,
                     reason.c_str());
        ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
        return cupsLastError() < IPP_STATUS_REDIRECTION_OTHER_SITE;
    }

    // Stops (SIGSTOP), continues (SIGCONT) or kills (SIGKILL) the scheduler. A killed one is
    // waited for, bounded, and forgotten.
    void Signal(int signal) {
        if (FPid <= 0)
            return;
        ::kill(FPid, signal);
        if (signal != SIGKILL)
            return;
        for (int i = 0; i < 200 && Running(FPid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        FPid = -1;
    }

    // The number of the newest job of a queue that is not finished yet; 0 when there is none.
    int ActiveJobId(const std::string& queue) {
        cups_job_t* jobs = nullptr;
        const int count =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
        int id = 0;
        for (int i = 0; i < count; ++i)
            id = std::max(id, jobs[i].id);
        cupsFreeJobs(count, jobs);
        return id;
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
    // Alive and not yet a zombie waiting for whoever reaps it.
    static bool Running(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return false;
        const auto end = line.rfind(") ");
        return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
    }

    // Runs a command to its end (bounded); its exit status.
    static int Run(const std::vector<std::string>& args) { return TChildProcess(args).Wait(); }

    TTempDir FDir;
    std::string FSocket;
    std::string FProblem;
    pid_t FPid = -1;
};

// The CUPS tests skip themselves where no scheduler can run, except on CI, where they fail.
#define REQUIRE_CUPSD(cupsd) REQUIRE_STAGE(cupsd)
