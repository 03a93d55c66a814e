#pragma once

#include "platform/UntypedFile.h"

#include <string>

// Reads the file to its end in blocks of block bytes, as the file job does.
inline std::string ReadAll(TUntypedFile& file, int32_t block) {
    std::string bytes;
    std::string buffer(static_cast<size_t>(block), '\0');
    while (!file.Eof())
        bytes.append(buffer.data(), static_cast<size_t>(file.BlockRead(buffer.data(), block)));
    return bytes;
}
