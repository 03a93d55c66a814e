#pragma once

#include "support/ChildProcess.h"
#include "support/RequireStage.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A user with a password this run made, known to a private scheduler alone. The scheduler checks
// a Basic login against the system's password files (PAM's pam_unix); it runs in a mount
// namespace of its own, where copies of /etc/passwd and /etc/shadow with the user added are
// bound over the real files. The machine's files, and every other program, never see the user.
// Needs root (to make the namespace); Problem() says why it cannot be made otherwise.
class TSchedulerUser {
public:
    TSchedulerUser() {
        if (::geteuid() != 0) {
            FProblem = "only root can give the scheduler a mount namespace with a test user";
            return;
        }
        if (TChildProcess({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/true"})
                .Wait() != 0) {
            FProblem = "unshare cannot make a mount namespace here";
            return;
        }
        FPassword = RandomText(20);
        // openssl reads the password from a file: a command line is visible to every process.
        const std::string secret = FDir.Write("secret", FPassword + "\n");
        TChildProcess hash({"/usr/bin/openssl", "passwd", "-6", "-in", secret});
        const bool hashed = hash.Wait() == 0;
        std::filesystem::remove(secret);
        std::string hashText = hash.Out();
        while (!hashText.empty() && (hashText.back() == '\n' || hashText.back() == '\r'))
            hashText.pop_back();
        if (!hashed || hashText.rfind("$6$", 0) != 0) {
            FProblem = "openssl could not hash a password: " + hash.Err();
            return;
        }
        FDir.Write("passwd", ReadWholeFile("/etc/passwd") + FName +
                                 ":x:" + std::to_string(FreeUserId()) +
                                 ":65534:Kestrolyn test:/nonexistent:/usr/sbin/nologin\n");
        FDir.Write("shadow",
                   ReadWholeFile("/etc/shadow") + FName + ":" + hashText + ":19000:0:99999:7:::\n");
        ::chmod(FDir.Path("shadow").c_str(), 0600);
    }
    TSchedulerUser(const TSchedulerUser&) = delete;
    TSchedulerUser& operator=(const TSchedulerUser&) = delete;
    ~TSchedulerUser() { std::fill(FPassword.begin(), FPassword.end(), '\0'); }

    // Empty when the user can be made; otherwise why not.
    const std::string& Problem() const { return FProblem; }
    const std::string& Name() const { return FName; }
    const std::string& Password() const { return FPassword; }

    // The command that runs what follows it in a mount namespace of its own with the copies
    // bound over the real files: TPrivateCupsd starts its scheduler through it.
    std::vector<std::string> Launcher() const {
        const std::string bind =
            R"(mount --bind "$1" /etc/passwd && mount --bind "$2" /etc/shadow && shift 2 &&)"
            R"( exec "$@")";
        return {"/usr/bin/unshare",
                "--mount",
                "--propagation",
                "private",
                "/bin/sh",
                "-c",
                bind,
                "sh",
                FDir.Path("passwd"),
                FDir.Path("shadow")};
    }

private:
    static std::string RandomText(size_t length) {
        static const char letters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        std::random_device random;
        std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += letters[pick(random)];
        return text;
    }
    // A user number no account of the machine has.
    static unsigned FreeUserId() {
        const std::string accounts = ReadWholeFile("/etc/passwd");
        unsigned id = 64900;
        while (accounts.find(":x:" + std::to_string(id) + ":") != std::string::npos)
            ++id;
        return id;
    }

    TTempDir FDir;
    std::string FName = "kestrolyntest";
    std::string FPassword;
    std::string FProblem;
};

// The login tests skip where no test user can be made, except on CI, where they fail.
#define REQUIRE_SCHEDULER_USER(user) REQUIRE_STAGE(user)
