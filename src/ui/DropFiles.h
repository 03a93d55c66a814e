#pragma once

#include <string>
#include <vector>

// Files dropped on the window, read the way the shell hands them out: a count, then each name,
// and a release when done.
class TDropFiles {
public:
    explicit TDropFiles(std::vector<std::string> names) : FNames(std::move(names)) {}

    int Count() const { return static_cast<int>(FNames.size()); }
    // The whole name, byte for byte; empty for an index outside the drop.
    std::string QueryFile(int index) const;
    void Release() { FReleased = true; }
    bool Released() const { return FReleased; }

private:
    std::vector<std::string> FNames;
    bool FReleased = false;
};

class QMimeData;

// The local files among dropped data, in the order they came: the file URLs of its URI list,
// percent-decoded to the bytes of their names. Raises Exception "Invalid filename '<uri>'" for
// a name that holds a zero byte, which no file can have.
std::vector<std::string> DroppedLocalFiles(const QMimeData& data);
