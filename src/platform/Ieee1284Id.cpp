#include "Ieee1284Id.h"

#include "Text.h"

#include <algorithm>

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

TDeviceId ParseDeviceId(const std::string& text) {
    TDeviceId id;
    size_t at = 0;
    while (at < text.size()) {
        const auto end = std::min(text.find(';', at), text.size());
        const std::string field = text.substr(at, end - at);
        at = end + 1;
        const auto colon = field.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = UpperCaseAscii(Trimmed(field.substr(0, colon)));
        const std::string value = Trimmed(field.substr(colon + 1));
        // The first of a field's keys that appears wins: a printer that gives both says the same.
        if ((key == "MFG" || key == "MANUFACTURER") && id.Make.empty())
            id.Make = value;
        else if ((key == "MDL" || key == "MODEL") && id.Model.empty())
            id.Model = value;
        else if ((key == "SN" || key == "SERN" || key == "SERIALNUMBER") && id.Serial.empty())
            id.Serial = value;
    }
    return id;
}
