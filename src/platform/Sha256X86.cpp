#include "Sha256Blocks.h"

// The x86 SHA extensions, reached through the compiler's intrinsics in functions built for
// them alone; the rest of the program keeps the build's baseline instruction set, and the
// functions run only after cpuid said the processor has the instructions.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KESTROLYN_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

#ifdef KESTROLYN_SHA_X86

namespace {

bool ProcessorHasShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return false;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
        return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// The state is held as the instructions want it: ABEF in one register, CDGH in the other. Each
// group of four rounds takes four words of the message schedule; from the fifth group on they
// are made from the four groups before (msg1 the sigma0 part, msg2 the sigma1 part).
__attribute__((target("sha,sse4.1,ssse3"))) void
InstructionBlocks(std::array<uint32_t, 8>& state, const uint8_t* blocks, size_t count) {
    // Each word of the message is big-endian.
    const __m128i byteSwap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i w[4];
        for (size_t group = 0; group < 16; ++group) {
            __m128i& words = w[group % 4];
            if (group < 4) {
                words = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)),
                    byteSwap);
            } else {
                const __m128i& last = w[(group + 3) % 4];
                const __m128i sevenBack = _mm_alignr_epi8(last, w[(group + 2) % 4], 4);
                words = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(group + 1) % 4]), sevenBack),
                    last);
            }
            const auto* constants =
                reinterpret_cast<const __m128i*>(&Sha256RoundConstants[4 * group]);
            __m128i k = _mm_add_epi32(words, _mm_loadu_si128(constants));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
            k = _mm_shuffle_epi32(k, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

} // namespace

TSha256Blocks Sha256InstructionBlocks() {
    // The processor does not change while the program runs: asked once.
    static const bool has = ProcessorHasShaInstructions();
    return has ? InstructionBlocks : nullptr;
}

#else

TSha256Blocks Sha256InstructionBlocks() {
    return nullptr;
}

#endif
