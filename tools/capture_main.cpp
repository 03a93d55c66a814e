// capture-printer: listens on 127.0.0.1 like a printer's raw port and saves each job.
//   capture-printer [--port P] [--dir D] [--jobs N] [--reset-after B] [--slow-ms MS]
//                   [--timeout S]
// Prints "listening <port>" once ready and "job <n> <bytes> bytes" per finished connection;
// exits after N jobs (default: never) or after S seconds (default 120).
#include "CapturePrinter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    TCaptureOptions options;
    size_t jobs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--port")
            options.Port = static_cast<uint16_t>(std::atoi(value));
        else if (flag == "--dir")
            options.Folder = value;
        else if (flag == "--jobs")
            jobs = static_cast<size_t>(std::atol(value));
        else if (flag == "--reset-after")
            options.ResetFirstAfter = std::atoi(value);
        else if (flag == "--slow-ms")
            options.SlowReadMs = std::atoi(value);
        else if (flag == "--timeout")
            options.Lifetime = std::chrono::seconds(std::atol(value));
        else {
            std::fprintf(stderr, "capture-printer: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    TCapturePrinter printer(options);
    std::printf("listening %u\n", printer.Port());
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + options.Lifetime;
    size_t reported = 0;
    while (std::chrono::steady_clock::now() < end && (jobs == 0 || reported < jobs)) {
        printer.WaitForJobs(reported + 1, std::chrono::milliseconds(200));
        const auto all = printer.Jobs();
        for (; reported < all.size(); ++reported)
            std::printf("job %zu %zu bytes\n", reported + 1, all[reported].size());
        std::fflush(stdout);
    }
    return 0;
}
