#include "../HostIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <vector>

std::string LocalHostName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

std::string LocalUserName() {
    // The effective user owns the job: LOGNAME can be set to anything, and su keeps it.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return found->pw_name;
}
