// What a printer declares of its languages (an IEEE 1284 device ID, a PJL INFO CONFIG answer)
// and a file's first bytes: whatever they hold, the parsers keep to their bounds, and the
// language of a file depends on its first bytes alone.
#include "destinations/DeclaredLanguages.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckBounds(const TDeclaredLanguages& declared) {
    if (declared.Known.size() + declared.Others.size() > MaxDeclaredNames + 1)
        std::abort();
    for (const std::string& name : declared.Others) {
        if (name.empty() || name.size() > MaxLanguageNameLength)
            std::abort();
        if (LanguageFromName(name) != TPrinterLanguage::Unknown)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const TDeclaredLanguages fromId = ParseDeviceIdLanguages(bytes);
    CheckBounds(fromId);
    const TDeclaredLanguages fromConfig = ParseInfoConfigLanguages(bytes);
    CheckBounds(fromConfig);
    const TPrinterLanguage language = DetectLanguage(bytes);
    if (bytes.size() > LanguageSniffLength &&
        DetectLanguage(bytes.substr(0, LanguageSniffLength + 1)) != language)
        std::abort();
    // No verdict is given on a side that is not known.
    const TLanguageMatch match = MatchLanguage(language, fromId);
    if ((language == TPrinterLanguage::Unknown || fromId.Known.empty()) &&
        match != TLanguageMatch::NoVerdict)
        std::abort();
    return 0;
}
