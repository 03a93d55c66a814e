#pragma once

#include <QString>
#include <string>

// The edge between the program's 8-bit strings and Qt's text. The local 8-bit encoding here is
// UTF-8; a byte that does not belong to a well-formed UTF-8 sequence becomes the lone low
// surrogate U+DC80..U+DCFF, and turns back into the same byte. So every byte string comes back
// unchanged: a file name in another encoding still names its file, and a stored list is written
// back with the bytes it was read with.
QString FromLocal8Bit(const std::string& bytes);
std::string ToLocal8Bit(const QString& text);
