#pragma once

#include "app/MainView.h"

#include <string>
#include <vector>

// Files dropped on the window, from a Qt drop: the names as the drop's URI list gives them.
class TDropFiles : public IDroppedFiles {
public:
    explicit TDropFiles(std::vector<std::string> names) : FNames(std::move(names)) {}

    int Count() const override { return static_cast<int>(FNames.size()); }
    // The whole name, byte for byte; empty for an index outside the drop.
    std::string QueryFile(int index) const override;
    void Release() override { FReleased = true; }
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
