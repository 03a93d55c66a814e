#pragma once

#include "PrinterLanguage.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

// The languages a printer says it speaks.
struct TDeclaredLanguages {
    std::set<TPrinterLanguage> Known; // the ones this program knows by name
    std::vector<std::string> Others;  // the other names, as given (URF, PWGRaster, ...)
};

// Bounds on what a printer's answer can make this program keep: a longer answer is read as far
// as the bound, a longer name is dropped, names after the last one kept are not read.
constexpr size_t MaxDeclarationLength = 16384;
constexpr size_t MaxDeclaredNames = 32;
constexpr size_t MaxLanguageNameLength = 32;

// The command sets of an IEEE 1284 device ID ("MFG:HP;MDL:LaserJet;CMD:PJL,PCL,POSTSCRIPT;"):
// the CMD: or COMMAND SET: field, whatever the keys' case. Nothing when it has neither.
TDeclaredLanguages ParseDeviceIdLanguages(const std::string& deviceId);

// The LANGUAGES section of the printer's answer to PJL INFO CONFIG ("LANGUAGES [2 ENUMERATED]"
// and one name a line after it). A printer that answers it speaks PJL as well. Nothing when the
// answer has no such section.
TDeclaredLanguages ParseInfoConfigLanguages(const std::string& answer);

enum class TLanguageMatch {
    NoVerdict,   // the file's language is unknown, or the printer named none this program knows
    Declared,    // the printer declares the file's language
    NotDeclared, // the printer declares languages, and the file's is not among them
};

TLanguageMatch MatchLanguage(TPrinterLanguage file, const TDeclaredLanguages& printer);
