#include "Sha256.h"

#include "Sha256Blocks.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t RotateRight(uint32_t value, int bits) {
    return (value >> bits) | (value << (32 - bits));
}

void PortableBlock(std::array<uint32_t, 8>& state, const uint8_t* block) {
    std::array<uint32_t, 64> w{};
    for (size_t i = 0; i < 16; ++i)
        w[i] = static_cast<uint32_t>(block[4 * i]) << 24 |
               static_cast<uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
    for (size_t i = 16; i < 64; ++i) {
        const uint32_t s0 =
            RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 =
            RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (size_t i = 0; i < 64; ++i) {
        const uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const uint32_t choice = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choice + Sha256RoundConstants[i] + w[i];
        const uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

TSha256Engine Fastest() {
    return Sha256InstructionBlocks() ? TSha256Engine::CpuInstructions : TSha256Engine::Portable;
}

} // namespace

void Sha256PortableBlocks(std::array<uint32_t, 8>& state, const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64)
        PortableBlock(state, blocks);
}

TSha256::TSha256() : TSha256(Fastest()) {}

TSha256::TSha256(TSha256Engine engine)
    : FEngine(Has(engine) ? engine : TSha256Engine::Portable),
      FBlocks(FEngine == TSha256Engine::CpuInstructions ? Sha256InstructionBlocks()
                                                        : Sha256PortableBlocks),
      FState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

bool TSha256::Has(TSha256Engine engine) {
    return engine == TSha256Engine::Portable || Sha256InstructionBlocks() != nullptr;
}

void TSha256::Update(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    FTotalBytes += size;
    if (FBlockUsed > 0) {
        const size_t take = std::min(size, FBlock.size() - FBlockUsed);
        std::memcpy(FBlock.data() + FBlockUsed, bytes, take);
        FBlockUsed += take;
        bytes += take;
        size -= take;
        if (FBlockUsed < FBlock.size())
            return;
        FBlocks(FState, FBlock.data(), 1);
        FBlockUsed = 0;
    }
    // Whole blocks are compressed where they are, without a copy.
    const size_t whole = size / FBlock.size();
    if (whole > 0)
        FBlocks(FState, bytes, whole);
    bytes += whole * FBlock.size();
    size -= whole * FBlock.size();
    std::memcpy(FBlock.data(), bytes, size);
    FBlockUsed = size;
}

std::array<uint8_t, 32> TSha256::Digest() const {
    // The padding goes to a copy: the stream may go on after a digest was taken. A one bit,
    // zeros up to 56 bytes into a block, and the length in bits, big-endian.
    TSha256 tail = *this;
    std::array<uint8_t, 72> padding{};
    padding[0] = 0x80;
    const size_t zeros = (FBlockUsed < 56 ? 56 : 120) - FBlockUsed - 1;
    const uint64_t bits = FTotalBytes * 8;
    for (size_t i = 0; i < 8; ++i)
        padding[1 + zeros + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    tail.Update(padding.data(), 1 + zeros + 8);
    std::array<uint8_t, 32> digest{};
    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<uint8_t>(tail.FState[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string TSha256::HexDigest() const {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : Digest()) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

std::string Sha256Hex(const std::string& bytes) {
    TSha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest();
}
