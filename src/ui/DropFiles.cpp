#include "DropFiles.h"

std::string TDropFiles::QueryFile(int index, size_t bufferSize) const {
    if (index < 0 || index >= Count() || bufferSize == 0)
        return {};
    return FNames[static_cast<size_t>(index)].substr(0, bufferSize - 1);
}
