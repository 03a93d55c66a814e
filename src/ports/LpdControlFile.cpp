#include "LpdControlFile.h"

#include <cstdio>

namespace {

// RFC 1179 limits the host and user lines to 31 bytes; a name of the printable bytes but space
// keeps the file names one word and every line one line.
std::string CutToWord(const std::string& text, const std::string& fallback) {
    std::string word;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ' ' && byte < 0x7f && word.size() < 31)
            word += c;
    }
    return word.empty() ? fallback : word;
}

// A line's text: whatever it holds, a line's end would start another command.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text)
        line += (c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
    return line.substr(0, 99);
}

} // namespace

TLpdJobFiles MakeLpdJobFiles(unsigned number, const std::string& host, const std::string& user,
                             const std::string& jobName) {
    // The host's first label: "dfA123" and 31 bytes more are what old servers take.
    const std::string hostWord = CutToWord(host.substr(0, host.find('.')), "localhost");
    const std::string userWord = CutToWord(user, "nobody");
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03u", number % 1000);
    TLpdJobFiles files;
    files.ControlName = std::string("cfA") + digits + hostWord;
    files.DataName = std::string("dfA") + digits + hostWord;
    const std::string name = OneLine(jobName);
    files.Control = "H" + hostWord + "\n" + "P" + userWord + "\n";
    if (!name.empty())
        files.Control += "J" + name + "\n";
    files.Control += "l" + files.DataName + "\n";
    files.Control += "U" + files.DataName + "\n";
    if (!name.empty())
        files.Control += "N" + name + "\n";
    return files;
}
