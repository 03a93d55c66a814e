#include "../HostIdentity.h"

// After our own headers: the Windows headers define macros with the names they declare.
#include <windows.h>

#include <array>

std::string LocalHostName() {
    std::array<char, MAX_COMPUTERNAME_LENGTH + 1> name{};
    DWORD size = name.size();
    if (!GetComputerNameA(name.data(), &size))
        return {};
    return std::string(name.data(), size);
}

std::string LocalUserName() {
    std::array<char, 257> name{};
    DWORD size = name.size();
    if (!GetUserNameA(name.data(), &size) || size == 0)
        return {};
    // The size counts the terminating zero.
    return std::string(name.data(), size - 1);
}
