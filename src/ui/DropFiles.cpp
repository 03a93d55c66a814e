#include "DropFiles.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <QMimeData>

namespace {

const QString UriListFormat = QStringLiteral("text/uri-list");

// %XX to the byte it stands for; a '%' not followed by two hex digits stays as it is.
std::string PercentDecoded(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            bytes +=
                static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The lines of a URI list (RFC 2483): CR LF or LF separated, '#' lines are comments.
std::vector<std::string> UriListLines(QByteArray list) {
    // Some programs end the list with a zero byte, as a C string.
    while (list.endsWith('\0'))
        list.chop(1);
    std::vector<std::string> uris;
    for (const QByteArray& rawLine : list.split('\n')) {
        const QByteArray line = rawLine.endsWith('\r') ? rawLine.chopped(1) : rawLine;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        uris.emplace_back(line.constData(), static_cast<size_t>(line.size()));
    }
    return uris;
}

// The local file name a URI stands for, or false when it is no local file URL.
bool LocalFileOfUri(const std::string& uri, std::string& name) {
    const std::string scheme = "FILE:";
    if (UpperCaseAscii(uri.substr(0, scheme.size())) != scheme)
        return false;
    std::string rest = uri.substr(scheme.size());
    // The path ends where a query or a fragment begins.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.rfind("//", 0) == 0) {
        // An authority: only this machine's files are local.
        const size_t pathStart = rest.find('/', 2);
        const std::string host =
            rest.substr(2, pathStart == std::string::npos ? std::string::npos : pathStart - 2);
        if (!host.empty() && UpperCaseAscii(host) != "LOCALHOST")
            return false;
        rest = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    }
    if (rest.empty() || rest.front() != '/')
        return false;
    name = PercentDecoded(rest);
    return true;
}

} // namespace

std::string TDropFiles::QueryFile(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return FNames[static_cast<size_t>(index)];
}

std::vector<std::string> DroppedLocalFiles(const QMimeData& data) {
    std::vector<std::string> names;
    // The list's own bytes: a name need not be UTF-8, and Qt's URLs would replace such bytes.
    for (const std::string& uri : UriListLines(data.data(UriListFormat))) {
        std::string name;
        if (!LocalFileOfUri(uri, name))
            continue;
        if (name.find('\0') != std::string::npos)
            throw Exception("Invalid filename '" + uri + "'");
        names.push_back(std::move(name));
    }
    return names;
}
