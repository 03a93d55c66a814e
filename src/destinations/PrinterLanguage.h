#pragma once

#include <cstddef>
#include <string>

// The printer language a job's bytes are written in, as far as its first bytes tell.
enum class TPrinterLanguage {
    Unknown,
    Pjl,        // PJL commands only (a UEL or "@PJL", and no ENTER LANGUAGE)
    Pcl,        // PCL 5 and its kin: starts with a printer reset, ESC E
    PclXl,      // PCL XL ("PCL 6"): ") HP-PCL XL;"
    PostScript, // "%!"
    Pdf,        // "%PDF-"
    Zpl,        // Zebra's ZPL II: "^XA" or a "~" command
    Epl,        // Eltron/Zebra EPL2: its set-up commands, one a line
    EscPos,     // ESC @: the receipt printers' ESC/POS (Epson's ESC/P starts the same way)
};

// How many bytes of a file DetectLanguage looks at: an ENTER LANGUAGE later than this is not
// seen, and the file's language is PJL.
constexpr size_t LanguageSniffLength = 4096;

// The language of a file from its first bytes: its first LanguageSniffLength bytes, or the whole
// file when it is shorter (more are not looked at). A PJL header's language is the one its
// ENTER LANGUAGE names, or the signature of the data after it. Unknown for anything else,
// plain text included: no rule guesses.
TPrinterLanguage DetectLanguage(const std::string& firstBytes);

// "PJL", "PCL", "PCL XL", "PostScript", "PDF", "ZPL", "EPL", "ESC/POS", "unknown".
const char* LanguageName(TPrinterLanguage language);

// The language a printer or a PJL header calls by this name ("POSTSCRIPT", "PCL6", "ZPL II",
// "ESC/POS", ...), whatever its case and spaces; Unknown for a name this program does not know.
TPrinterLanguage LanguageFromName(const std::string& name);
