#include "DroppedFiles.h"

#include <vector>

int TDroppedFiles::Count() const {
    if (FDrop == nullptr)
        return 0;
    return static_cast<int>(::DragQueryFileA(FDrop, 0xFFFFFFFF, nullptr, 0));
}

std::string TDroppedFiles::QueryFile(int index) const {
    if (FDrop == nullptr || index < 0)
        return {};
    const auto item = static_cast<UINT>(index);
    const UINT length = ::DragQueryFileA(FDrop, item, nullptr, 0);
    std::vector<char> name(length + 1, '\0');
    const UINT copied = ::DragQueryFileA(FDrop, item, name.data(), length + 1);
    return {name.data(), copied};
}

void TDroppedFiles::Release() {
    if (FDrop == nullptr)
        return;
    ::DragFinish(FDrop);
    FDrop = nullptr;
}
