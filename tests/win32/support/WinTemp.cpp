#include "WinTemp.h"

#include <filesystem>
#include <fstream>
#include <windows.h>

TWinTempDir::TWinTempDir() {
    char base[MAX_PATH + 1] = {};
    ::GetTempPathA(sizeof base, base);
    for (unsigned n = ::GetTickCount(); FPath.empty(); ++n) {
        const std::string candidate = std::string(base) + "kestrolyn-" + std::to_string(n);
        if (::CreateDirectoryA(candidate.c_str(), nullptr))
            FPath = candidate;
        else if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
}

TWinTempDir::~TWinTempDir() {
    std::error_code ignored;
    if (!FPath.empty())
        std::filesystem::remove_all(FPath, ignored);
}

std::string TWinTempDir::Path(const std::string& name) const {
    return name.empty() ? FPath : FPath + "\\" + name;
}

std::string TWinTempDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
}
