#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The ways TSha256 can compute; each gives the same digest.
enum class TSha256Engine {
    Portable,        // plain C++, on every processor
    CpuInstructions, // the processor's SHA instructions (x86 SHA extensions), where it has them
};

// SHA-256 (FIPS 180-4) of a byte stream fed in pieces of any size. The core builds without Qt
// and without a crypto library, and a job's hash is all it needs.
class TSha256 {
public:
    // With the fastest engine this processor has.
    TSha256();
    // With the engine asked for, or the portable one where this processor lacks it (Has says
    // which); tests and benchmarks compare the engines.
    explicit TSha256(TSha256Engine engine);
    // Whether this processor, and this build, can run the engine.
    static bool Has(TSha256Engine engine);
    TSha256Engine Engine() const noexcept { return FEngine; }

    void Update(const void* data, size_t size);
    // The digest of everything fed so far; the hash can go on being fed afterwards.
    std::array<uint8_t, 32> Digest() const;
    // The digest as 64 lower-case hexadecimal digits.
    std::string HexDigest() const;

private:
    using TBlocks = void (*)(std::array<uint32_t, 8>& state, const uint8_t* blocks, size_t count);

    TSha256Engine FEngine;
    TBlocks FBlocks;
    std::array<uint32_t, 8> FState{};
    std::array<uint8_t, 64> FBlock{};
    size_t FBlockUsed = 0;
    uint64_t FTotalBytes = 0;
};

// The hexadecimal digest of one string of bytes.
std::string Sha256Hex(const std::string& bytes);
