#pragma once

#include <string>
#include <vector>

// Files dropped on the window, read the way the shell hands them out: a count, then each name
// into a buffer of a given size, and a release when done.
class TDropFiles {
public:
    explicit TDropFiles(std::vector<std::string> names) : FNames(std::move(names)) {}

    int Count() const { return static_cast<int>(FNames.size()); }
    // The name, cut to fit a buffer of bufferSize characters with its terminating zero.
    std::string QueryFile(int index, size_t bufferSize) const;
    void Release() { FReleased = true; }
    bool Released() const { return FReleased; }

private:
    std::vector<std::string> FNames;
    bool FReleased = false;
};

class QMimeData;

// The local files among dropped data, as 8-bit names, in the order they came.
std::vector<std::string> DroppedLocalFiles(const QMimeData& data);

// Each dropped name is read into a buffer of this many characters.
constexpr size_t DropNameBuffer = 256;
