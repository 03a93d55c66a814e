#pragma once

#include "support/TestBytes.h"

#include <string>

// A temporary folder of the test's own on the Windows side, removed with what it holds.
class TWinTempDir {
public:
    TWinTempDir();
    TWinTempDir(const TWinTempDir&) = delete;
    TWinTempDir& operator=(const TWinTempDir&) = delete;
    ~TWinTempDir();

    std::string Path(const std::string& name = {}) const;
    // Writes bytes to a file of the folder; its full name.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string FPath;
};
