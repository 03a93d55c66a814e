#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

// The tests' bytes on every system: a job's content, and what a file holds.

// Bytes 0..255 repeated with a shift per 1 KiB block, so a dropped, doubled or shifted block
// shows.
inline std::string PatternBytes(size_t size, unsigned seed = 7) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed + i / 1024) & 0xff);
    return bytes;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
