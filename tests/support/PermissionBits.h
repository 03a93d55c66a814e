#pragma once

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// Root passes every permission check through the capabilities that override the permission
// bits. A test that needs a read-only file or folder gives those up (in a child process of its
// own, or for the program it runs), so that the bits hold for root as for any user.

namespace permission_bits {

constexpr int Overrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// True when a file without write permission in folder cannot be opened for writing.
inline bool Hold(const std::string& folder) {
    const std::string probe = folder + "/permission-probe";
    const int created = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0444);
    if (created < 0)
        return false;
    ::close(created);
    const int opened = ::open(probe.c_str(), O_WRONLY);
    const bool refused = opened < 0 && errno == EACCES;
    if (opened >= 0)
        ::close(opened);
    ::unlink(probe.c_str());
    return refused;
}

} // namespace permission_bits

// For a forked child: drops the overriding capabilities from this process. True when the
// permission bits now hold, checked on a probe file in folder (which must be writable).
inline bool HonourPermissionBits(const std::string& folder) {
    if (::geteuid() == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        for (const int cap : permission_bits::Overrides) {
            data[cap / 32].effective &= ~(1U << (cap % 32));
            data[cap / 32].permitted &= ~(1U << (cap % 32));
        }
        if (::syscall(SYS_capset, &header, data) != 0)
            return false;
    }
    return permission_bits::Hold(folder);
}

// The command line that runs a program with the permission bits holding: through setpriv
// without the overriding capabilities when we are root, as it is otherwise. Empty when root
// has no setpriv.
inline std::vector<std::string> WithPermissionBits(std::vector<std::string> command) {
    if (::geteuid() != 0)
        return command;
    const char* const setpriv = "/usr/bin/setpriv";
    if (::access(setpriv, X_OK) != 0)
        return {};
    command.insert(command.begin(),
                   {setpriv, "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"});
    return command;
}
