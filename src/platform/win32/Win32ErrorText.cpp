#include "../ErrorCodes.h"

// After our own headers: the Windows headers define macros with the names they declare.
#include <windows.h>

// The system message table's text for the code, in the default language, socket codes
// included; empty when the system has none.
std::string SystemTextForCode(int code) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length != 0 && text ? std::string(text, length) : std::string();
    ::LocalFree(text);
    return result;
}
