/*
 * Byte-wise text helpers that compare against fixed ASCII values, and an error text look-up that
 * passes the system's wording through the trimming.
 */
#include "Text.h"

#include "ErrorCodes.h"

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string UpperCaseAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string SysErrorMessage(int code) {
    return TrimMessageEnd(SystemTextForCode(code));
}

std::string TrimMessageEnd(std::string text) {
    while (!text.empty()) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 letters, end the trimming instead of
        // passing for control characters.
        const unsigned char last = static_cast<unsigned char>(text.back());
        if (last > ' ' && last != '.' && last != 0x7f)
            break;
        text.pop_back();
    }
    return text;
}

std::string WithFullStop(std::string message) {
    // ')' is 0x29, below '.' at 0x2e, so nothing is added; '?' at 0x3f gets a full stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}
