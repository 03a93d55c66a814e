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

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string PatternBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed + i / 1024) & 0xff);
    return bytes;
}
