#include "DropFiles.h"

#include "controls/Local8Bit.h"

#include <QMimeData>
#include <QUrl>

std::string TDropFiles::QueryFile(int index, size_t bufferSize) const {
    if (index < 0 || index >= Count() || bufferSize == 0)
        return {};
    return FNames[static_cast<size_t>(index)].substr(0, bufferSize - 1);
}

std::vector<std::string> DroppedLocalFiles(const QMimeData& data) {
    std::vector<std::string> names;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            names.push_back(ToLocal8Bit(url.toLocalFile()));
    }
    return names;
}
