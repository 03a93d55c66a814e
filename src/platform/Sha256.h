#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4) of a byte stream fed in pieces of any size. The core builds without Qt
// and without a crypto library, and a job's hash is all it needs.
class TSha256 {
public:
    TSha256();
    void Update(const void* data, size_t size);
    // The digest of everything fed so far; the hash can go on being fed afterwards.
    std::array<uint8_t, 32> Digest() const;
    // The digest as 64 lower-case hexadecimal digits.
    std::string HexDigest() const;

private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> FState{};
    std::array<uint8_t, 64> FBlock{};
    size_t FBlockUsed = 0;
    uint64_t FTotalBytes = 0;
};

// The hexadecimal digest of one string of bytes.
std::string Sha256Hex(const std::string& bytes);
