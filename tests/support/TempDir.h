#pragma once

#include "support/TestBytes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A temporary folder removed with everything in it.
class TTempDir {
public:
    TTempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrolyn-XXXXXX").string();
        FPath = ::mkdtemp(pattern.data());
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    ~TTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    std::string Path(const std::string& name = {}) const {
        return name.empty() ? FPath.string() : (FPath / name).string();
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

private:
    std::filesystem::path FPath;
};
