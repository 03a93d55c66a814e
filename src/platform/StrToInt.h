#pragma once

#include <cstdint>
#include <string>

// Text to signed 32-bit integer: leading blanks, then an optional sign and decimal digits in
// range, or unsigned hexadecimal after "$", "x" or "0x" whose 32-bit pattern is taken as signed.
// Anything else raises EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(const std::string& text);
