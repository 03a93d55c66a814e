// capture-printer: listens on 127.0.0.1 (or ::1) like a printer's raw port and saves each job.
// Prints "listening <port>" once ready and "job <n> <bytes> bytes" per finished connection;
// exits after N jobs (default: never) or after S seconds (default 120).
#include "CapturePrinter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char Usage[] =
    "usage: capture-printer [options]\n"
    "Listens on a loopback TCP port like a printer's raw port and saves each job.\n"
    "\n"
    "  --port P          listen on port P (default: a free port, printed at start)\n"
    "  --dir D           save each job as D/job-NNNN.prn\n"
    "  --jobs N          exit after N jobs (default: never)\n"
    "  --timeout S       exit after S seconds (default 120)\n"
    "  --ipv6            listen on ::1 instead of 127.0.0.1\n"
    "  --slow-ms MS      pause MS milliseconds after every 512 bytes read\n"
    "  --no-read         accept connections but never read from them\n"
    "  --reset-after B   reset the first connection after B bytes\n"
    "  --reset-every B   reset every connection after B bytes (0: before reading any)\n"
    "  --close-every B   close every connection after B bytes (0: before reading any)\n"
    "  --help            show this text and exit\n";

int UsageError(const char* message, const std::string& option) {
    std::fprintf(stderr, "capture-printer: %s %s\n%s", message, option.c_str(), Usage);
    return 2;
}

// A whole non-negative decimal number, or -1.
long Number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 0)
        return -1;
    return value;
}

} // namespace

int main(int argc, char** argv) {
    TCaptureOptions options;
    size_t jobs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (flag == "--ipv6") {
            options.Ipv6 = true;
            continue;
        }
        if (flag == "--no-read") {
            options.Paused = true;
            continue;
        }
        const bool known = flag == "--port" || flag == "--dir" || flag == "--jobs" ||
                           flag == "--reset-after" || flag == "--reset-every" ||
                           flag == "--close-every" || flag == "--slow-ms" || flag == "--timeout";
        if (!known)
            return UsageError("unknown option", flag);
        if (i + 1 >= argc)
            return UsageError("missing value for", flag);
        const char* value = argv[++i];
        if (flag == "--dir") {
            options.Folder = value;
            continue;
        }
        const long number = Number(value);
        if (number < 0 || (flag == "--port" && number > 65535))
            return UsageError("bad value for", flag);
        if (flag == "--port")
            options.Port = static_cast<uint16_t>(number);
        else if (flag == "--jobs")
            jobs = static_cast<size_t>(number);
        else if (flag == "--reset-after")
            options.ResetFirstAfter = static_cast<int>(number);
        else if (flag == "--reset-every")
            options.EveryConnection = {TCaptureEnd::Reset, static_cast<size_t>(number)};
        else if (flag == "--close-every")
            options.EveryConnection = {TCaptureEnd::Close, static_cast<size_t>(number)};
        else if (flag == "--slow-ms")
            options.SlowReadMs = static_cast<int>(number);
        else
            options.Lifetime = std::chrono::seconds(number);
    }
    try {
        TCapturePrinter printer(options);
        std::printf("listening %u\n", printer.Port());
        std::fflush(stdout);
        const auto end = std::chrono::steady_clock::now() + options.Lifetime;
        size_t reported = 0;
        while (std::chrono::steady_clock::now() < end && (jobs == 0 || reported < jobs)) {
            printer.WaitForJobs(reported + 1, std::chrono::milliseconds(200));
            for (const size_t count = printer.JobCount(); reported < count; ++reported)
                std::printf("job %zu %zu bytes\n", reported + 1, printer.JobSize(reported));
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
