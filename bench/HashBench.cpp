// hash-bench [MiB] [rounds]: SHA-256 throughput of each engine the processor has, over one
// buffer in memory (what a job's bytes are when they are hashed), as interleaved rounds; prints
// one table row per engine with the median, in MB/s (10^6 bytes a second).
#include "platform/Sha256.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double MegabytesPerSecond(TSha256Engine engine, const std::string& bytes, std::string& digest) {
    const auto start = TClock::now();
    TSha256 hash(engine);
    // In the port's 64 KiB pieces, as a job is hashed while it is sent.
    for (size_t at = 0; at < bytes.size(); at += 65536)
        hash.Update(bytes.data() + at, std::min<size_t>(65536, bytes.size() - at));
    digest = hash.HexDigest();
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    return double(bytes.size()) / seconds / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    std::string bytes(mib << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    const bool has = TSha256::Has(TSha256Engine::CpuInstructions);
    std::vector<double> portable, instructions;
    for (int i = 0; i < rounds; ++i) {
        std::string a, b;
        portable.push_back(MegabytesPerSecond(TSha256Engine::Portable, bytes, a));
        if (!has)
            continue;
        instructions.push_back(MegabytesPerSecond(TSha256Engine::CpuInstructions, bytes, b));
        if (a != b) {
            std::fprintf(stderr, "hash-bench: the engines disagree\n");
            return 1;
        }
    }
    const double base = Median(portable);
    std::printf("| SHA-256, %zu MiB in memory, portable C++ | %.0f MB/s | 1.00x |\n", mib, base);
    if (has) {
        const double fast = Median(instructions);
        std::printf("| SHA-256, %zu MiB in memory, SHA instructions | %.0f MB/s | %.2fx |\n", mib,
                    fast, fast / base);
    } else {
        std::printf("| SHA-256, SHA instructions | (this processor has none) | |\n");
    }
    return 0;
}
