#pragma once

#include "support/ChildProcess.h"
#include "support/RequireStage.h"
#include "support/TempDir.h"

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

// A program run to its end inside a network namespace and a mount namespace of its own, where
// an avahi-daemon of the test's own, on a D-Bus of its own, announces the static services of a
// fixture folder on loopback: scripts/private-avahi.sh. No packet reaches the machine's own
// interfaces, and nothing is asked of the machine's daemons. Both daemons are ended by their
// process ids before this returns.
class TPrivateAvahiRun {
public:
    // services: a folder of *.service files and a hosts file. busOnly: the bus without
    // avahi-daemon.
    TPrivateAvahiRun(const std::string& services, const std::vector<std::string>& command,
                     bool busOnly = false) {
        std::vector<std::string> arguments = {"/bin/bash",
                                              KESTROLYN_SOURCE_DIR "/scripts/private-avahi.sh"};
        if (busOnly)
            arguments.push_back("--bus-only");
        arguments.insert(arguments.end(), {FDir.Path("stage"), services, "/bin/bash", "-c",
                                           TimedCommand, "timed", FDir.Path("elapsed")});
        arguments.insert(arguments.end(), command.begin(), command.end());
        FRun = RunToEnd(arguments);
        if (FRun.Status == StageFailed)
            FProblem = FRun.Err;
        else if (FRun.Status < 0)
            FProblem = "private-avahi.sh did not end";
        std::ifstream(FDir.Path("elapsed")) >> FElapsedMs;
    }

    // Empty when the namespace and its daemons ran; otherwise why not.
    const std::string& Problem() const { return FProblem; }
    const TProgramRun& Result() const { return FRun; }
    // How long the command itself ran, without the daemons' start.
    std::chrono::milliseconds Elapsed() const { return std::chrono::milliseconds(FElapsedMs); }

private:
    // The script's status when the namespaces or a daemon could not be made.
    static constexpr int StageFailed = 99;
    // Runs the command after its first argument (a file for the time it took, in ms).
    static constexpr const char* TimedCommand =
        "out=$1; shift; start=$(date +%s%N); status=0; \"$@\" || status=$?; "
        "echo $(( ($(date +%s%N) - start) / 1000000 )) > \"$out\"; exit $status";

    TTempDir FDir;
    TProgramRun FRun{};
    std::string FProblem;
    long FElapsedMs = -1;
};

// The discovery tests skip themselves where no namespace or daemon can run, except on CI,
// where they fail.
#define REQUIRE_PRIVATE_AVAHI(run) REQUIRE_STAGE(run)
