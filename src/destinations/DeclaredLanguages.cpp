#include "DeclaredLanguages.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

std::string Upper(std::string_view text) {
    std::string upper;
    for (const char c : text)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Without blanks and control characters at either end (a device ID read from a USB printer
// begins with its length in two bytes).
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The names this program knows go to Known, others to Others (each once), within the bounds.
void AddName(TDeclaredLanguages& declared, std::string_view name) {
    name = Trimmed(name);
    if (name.empty() || name.size() > MaxLanguageNameLength)
        return;
    const std::string text(name);
    const TPrinterLanguage language = LanguageFromName(text);
    if (language != TPrinterLanguage::Unknown)
        declared.Known.insert(language);
    else if (std::find(declared.Others.begin(), declared.Others.end(), text) ==
             declared.Others.end())
        declared.Others.push_back(text);
}

size_t NamesIn(const TDeclaredLanguages& declared) {
    return declared.Known.size() + declared.Others.size();
}

// Calls each for every piece of text between separators, up to the bound of names.
template <typename TEach>
void EachPiece(std::string_view text, char separator, size_t limit, TEach each) {
    size_t at = 0;
    for (size_t pieces = 0; pieces < limit && at <= text.size(); ++pieces) {
        const size_t end = std::min(text.find(separator, at), text.size());
        each(text.substr(at, end - at));
        at = end + 1;
    }
}

// "[3 ENUMERATED]" after a section's name: the count, or -1 when none is given.
int SectionCount(std::string_view header) {
    const size_t open = header.find('[');
    if (open == std::string_view::npos)
        return -1;
    int count = 0;
    size_t at = open + 1;
    while (at < header.size() && header[at] == ' ')
        ++at;
    size_t digits = 0;
    for (; at < header.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(header[at]));
         ++at, ++digits)
        count = count * 10 + (header[at] - '0');
    return digits == 0 ? -1 : count;
}

} // namespace

TDeclaredLanguages ParseDeviceIdLanguages(const std::string& deviceId) {
    TDeclaredLanguages declared;
    const std::string_view text =
        std::string_view(deviceId).substr(0, std::min(deviceId.size(), MaxDeclarationLength));
    EachPiece(text, ';', text.size() + 1, [&](std::string_view field) {
        const size_t colon = field.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string key = Upper(Trimmed(field.substr(0, colon)));
        if (key != "CMD" && key != "COMMAND SET")
            return;
        EachPiece(field.substr(colon + 1), ',', MaxDeclaredNames, [&](std::string_view name) {
            if (NamesIn(declared) < MaxDeclaredNames)
                AddName(declared, name);
        });
    });
    return declared;
}

TDeclaredLanguages ParseInfoConfigLanguages(const std::string& answer) {
    TDeclaredLanguages declared;
    const std::string_view text =
        std::string_view(answer).substr(0, std::min(answer.size(), MaxDeclarationLength));
    bool inAnswer = false;  // after "@PJL INFO CONFIG", before its form feed
    bool inSection = false; // after "LANGUAGES [...]"
    int left = -1;          // names the section's header announced and not read yet
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find_first_of("\n\f", at), text.size());
        const std::string_view raw = text.substr(at, end - at);
        const bool endOfAnswer = end < text.size() && text[end] == '\f';
        at = end + 1;
        const std::string_view line = Trimmed(raw);
        std::string key = Upper(line);
        key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
        if (key.rfind("@PJL", 0) == 0) {
            inAnswer = key == "@PJLINFOCONFIG";
            inSection = false;
        } else if (inAnswer && (key == "LANGUAGES" || key.rfind("LANGUAGES[", 0) == 0)) {
            inSection = true;
            left = SectionCount(line);
        } else if (inSection) {
            // The section ends at its count, at the next section, or (when no count was given)
            // at the first line not indented under it.
            const bool indented = !raw.empty() && (raw.front() == ' ' || raw.front() == '\t');
            if (left == 0 || line.empty() || line.find_first_of("[=") != std::string_view::npos ||
                (left < 0 && !indented)) {
                inSection = false;
            } else {
                if (left > 0)
                    --left;
                if (NamesIn(declared) < MaxDeclaredNames)
                    AddName(declared, line);
            }
        }
        if (endOfAnswer)
            inAnswer = inSection = false;
    }
    // The printer answered in PJL; it says so only beside languages it names.
    if (!declared.Known.empty())
        declared.Known.insert(TPrinterLanguage::Pjl);
    return declared;
}

TLanguageMatch MatchLanguage(TPrinterLanguage file, const TDeclaredLanguages& printer) {
    if (file == TPrinterLanguage::Unknown || printer.Known.empty())
        return TLanguageMatch::NoVerdict;
    return printer.Known.count(file) != 0 ? TLanguageMatch::Declared : TLanguageMatch::NotDeclared;
}
