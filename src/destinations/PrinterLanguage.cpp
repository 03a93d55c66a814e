#include "PrinterLanguage.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view Uel = "\x1b%-12345X";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    });
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The name in upper case without the spaces, hyphens, underscores and slashes that printers
// and drivers spell their language names with ("ESC/POS", "PCL XL", "BR-Script3").
std::string NameKey(std::string_view name) {
    std::string key;
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '-' || c == '_' || c == '/' || c == '.')
            continue;
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

// ZPL's tilde commands, which may come before the first format or stand alone (a host status
// question, a download).
bool IsZplTildeCommand(std::string_view text) {
    static constexpr std::string_view Commands[] = {
        "CC", "CD", "CT", "DB", "DE", "DG", "DN", "DS", "DT", "DU", "DY", "EG",
        "HB", "HD", "HI", "HM", "HQ", "HS", "HU", "JA", "JB", "JC", "JD", "JE",
        "JF", "JG", "JI", "JL", "JN", "JO", "JP", "JQ", "JR", "JS", "JX", "NC",
        "NT", "PH", "PL", "PP", "PR", "PS", "RO", "SD", "TA", "WC", "WQ", "WR"};
    if (text.size() < 3 || text[0] != '~')
        return false;
    const std::string code = NameKey(text.substr(1, 2));
    return std::find(std::begin(Commands), std::end(Commands), code) != std::end(Commands);
}

bool IsZpl(std::string_view bytes) {
    const size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return false;
    const std::string_view text = bytes.substr(start);
    // Label designers begin with the control characters reset to their defaults.
    return StartsWithNoCase(text, "^XA") || IsZplTildeCommand(text) || StartsWith(text, "CT~~CD,");
}

// Digits, then the end or one of the characters allowed after them.
bool DigitsThen(std::string_view text, std::string_view allowedAfter) {
    size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits]))
        ++digits;
    if (digits == 0)
        return false;
    for (const char c : text.substr(digits)) {
        if (!IsDigit(c) && allowedAfter.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// EPL set-up commands that say "EPL" on their own: clear the image buffer (N), the label's
// width (q812) and its length and gap (Q1218,24 or Q1218,B24+0).
bool IsStrongEplLine(std::string_view line) {
    if (line == "N")
        return true;
    if (line.size() > 1 && line[0] == 'q')
        return DigitsThen(line.substr(1), "");
    if (line.size() > 3 && line[0] == 'Q') {
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos || !DigitsThen(line.substr(1, comma - 1), ""))
            return false;
        std::string_view gap = line.substr(comma + 1);
        if (!gap.empty() && gap[0] == 'B') // a black mark instead of a gap
            gap.remove_prefix(1);
        return DigitsThen(gap, "+-,");
    }
    return false;
}

// Set-up commands short enough to be a line of text as well (speed S3, density D8, the top of
// the label ZT, a reference point R0,0, no form feed JF): EPL only when two of them come first.
bool IsWeakEplLine(std::string_view line) {
    if (line == "ZT" || line == "ZB" || line == "JF" || line == "JB")
        return true;
    if (line.size() == 2 && line[0] == 'S')
        return IsDigit(line[1]);
    if ((line.size() == 2 || line.size() == 3) && line[0] == 'D')
        return DigitsThen(line.substr(1), "");
    if (line.size() > 3 && line[0] == 'R') {
        const size_t comma = line.find(',');
        return comma != std::string_view::npos && comma > 1 &&
               DigitsThen(line.substr(1, comma - 1), "") && DigitsThen(line.substr(comma + 1), "");
    }
    return false;
}

bool IsEpl(std::string_view bytes) {
    // Files often begin with a line end, which ends any command the printer had half read.
    const size_t start = bytes.find_first_not_of("\r\n");
    if (start == std::string_view::npos)
        return false;
    const std::string_view text = bytes.substr(start);
    const size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos)
        return false;
    const std::string_view first = WithoutTrailingBlanks(text.substr(0, firstEnd));
    if (IsStrongEplLine(first))
        return true;
    if (!IsWeakEplLine(first))
        return false;
    const std::string_view rest = text.substr(firstEnd + 1);
    const size_t secondEnd = rest.find('\n');
    if (secondEnd == std::string_view::npos)
        return false;
    const std::string_view second = WithoutTrailingBlanks(rest.substr(0, secondEnd));
    return IsStrongEplLine(second) || IsWeakEplLine(second);
}

// The languages a file's first bytes name by a signature of their own (no PJL).
TPrinterLanguage SignatureLanguage(std::string_view bytes) {
    if (StartsWith(bytes, "\x1b"
                          "E"))
        return TPrinterLanguage::Pcl;
    if (StartsWith(bytes, "\x1b@"))
        return TPrinterLanguage::EscPos;
    if (StartsWith(bytes, ") HP-PCL XL;"))
        return TPrinterLanguage::PclXl;
    if (StartsWith(bytes, "%PDF-"))
        return TPrinterLanguage::Pdf;
    // Drivers for serial and parallel printers put a Ctrl-D (end of the previous job) first.
    if (StartsWith(bytes, "%!") || StartsWith(bytes, "\x04%!"))
        return TPrinterLanguage::PostScript;
    if (IsZpl(bytes))
        return TPrinterLanguage::Zpl;
    if (IsEpl(bytes))
        return TPrinterLanguage::Epl;
    return TPrinterLanguage::Unknown;
}

std::string_view WithoutUels(std::string_view text) {
    while (StartsWith(text, Uel))
        text.remove_prefix(Uel.size());
    return text;
}

// A PJL header: "@PJL" lines (each may begin with a UEL), blank lines between. ENTER LANGUAGE
// names the language of what follows; without it, what follows may start with a signature of
// its own (printers switch by themselves), or else the job is PJL only, as far as the first
// bytes tell.
TPrinterLanguage PjlHeaderLanguage(std::string_view bytes, bool wholeFile) {
    static constexpr std::string_view Enter = "@PJLENTERLANGUAGE=";
    size_t at = 0;
    for (;;) {
        const size_t end = bytes.find('\n', at);
        const std::string_view line = WithoutTrailingBlanks(
            WithoutUels(bytes.substr(at, end == std::string_view::npos ? end : end - at)));
        if (StartsWithNoCase(line, "@PJL")) {
            // A line cut off by the end of what was looked at may have lost the end of its name.
            if (end == std::string_view::npos && !wholeFile)
                break;
            const std::string key = NameKey(line);
            if (StartsWith(key, Enter))
                return LanguageFromName(key.substr(Enter.size()));
        } else if (line.find_first_not_of(" \t") != std::string_view::npos) {
            const TPrinterLanguage data = SignatureLanguage(WithoutUels(bytes.substr(at)));
            return data == TPrinterLanguage::Unknown ? TPrinterLanguage::Pjl : data;
        }
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return TPrinterLanguage::Pjl;
}

} // namespace

TPrinterLanguage DetectLanguage(const std::string& firstBytes) {
    const bool wholeFile = firstBytes.size() <= LanguageSniffLength;
    const std::string_view bytes =
        std::string_view(firstBytes).substr(0, std::min(firstBytes.size(), LanguageSniffLength));
    if (StartsWith(bytes, Uel) || StartsWithNoCase(bytes, "@PJL"))
        return PjlHeaderLanguage(bytes, wholeFile);
    return SignatureLanguage(bytes);
}

const char* LanguageName(TPrinterLanguage language) {
    switch (language) {
    case TPrinterLanguage::Pjl:
        return "PJL";
    case TPrinterLanguage::Pcl:
        return "PCL";
    case TPrinterLanguage::PclXl:
        return "PCL XL";
    case TPrinterLanguage::PostScript:
        return "PostScript";
    case TPrinterLanguage::Pdf:
        return "PDF";
    case TPrinterLanguage::Zpl:
        return "ZPL";
    case TPrinterLanguage::Epl:
        return "EPL";
    case TPrinterLanguage::EscPos:
        return "ESC/POS";
    case TPrinterLanguage::Unknown:
        break;
    }
    return "unknown";
}

TPrinterLanguage LanguageFromName(const std::string& name) {
    struct TName {
        std::string_view Key;
        TPrinterLanguage Language;
    };
    // PostScript's clones (Brother's BR-Script, Kyocera's KPDL) take its files; Epson's ESC/P
    // starts its jobs with the same ESC @ as ESC/POS, and the first bytes cannot tell them apart.
    static constexpr TName Names[] = {
        {"PJL", TPrinterLanguage::Pjl},
        {"PCL", TPrinterLanguage::Pcl},
        {"PCL5", TPrinterLanguage::Pcl},
        {"PCL5E", TPrinterLanguage::Pcl},
        {"PCL5C", TPrinterLanguage::Pcl},
        {"PCLXL", TPrinterLanguage::PclXl},
        {"PCL6", TPrinterLanguage::PclXl},
        {"POSTSCRIPT", TPrinterLanguage::PostScript},
        {"POSTSCRIPT2", TPrinterLanguage::PostScript},
        {"POSTSCRIPT3", TPrinterLanguage::PostScript},
        {"PS", TPrinterLanguage::PostScript},
        {"PS2", TPrinterLanguage::PostScript},
        {"PS3", TPrinterLanguage::PostScript},
        {"BRSCRIPT", TPrinterLanguage::PostScript},
        {"BRSCRIPT3", TPrinterLanguage::PostScript},
        {"KPDL", TPrinterLanguage::PostScript},
        {"PDF", TPrinterLanguage::Pdf},
        {"ZPL", TPrinterLanguage::Zpl},
        {"ZPL2", TPrinterLanguage::Zpl},
        {"ZPLII", TPrinterLanguage::Zpl},
        {"EPL", TPrinterLanguage::Epl},
        {"EPL2", TPrinterLanguage::Epl},
        {"ESCPOS", TPrinterLanguage::EscPos},
        {"ESCP", TPrinterLanguage::EscPos},
        {"ESCP2", TPrinterLanguage::EscPos},
    };
    const std::string key = NameKey(name);
    for (const TName& entry : Names) {
        if (entry.Key == key)
            return entry.Language;
    }
    return TPrinterLanguage::Unknown;
}
