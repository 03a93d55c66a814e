// small-job-bench <kestrolyn-send> <work dir> [rounds]: a small job to a network printer, as
// kestrolyn-send sends it and as nc -N does (the bare client: it sends, ends its side and waits
// for the printer's end), each to a capture printer on loopback, as interleaved pairs; prints
// one table row per size with the medians from the start of the process to its end.
#include "CapturePrinter.h"
#include "support/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Milliseconds from the start of the command to its end; the job must reach the printer whole.
double Timed(TCapturePrinter& printer, const std::vector<std::string>& command,
             const std::string& input, size_t size) {
    const size_t index = printer.JobCount();
    const int in = input.empty() ? -1 : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::pair<int, int>> passed;
    if (in >= 0)
        passed.emplace_back(in, 0);
    const auto start = TClock::now();
    TChildProcess child(command, {}, passed);
    const int status = child.Wait(std::chrono::minutes(1));
    const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    if (in >= 0)
        ::close(in);
    if (status != 0 || !printer.WaitForJobs(index + 1, std::chrono::seconds(10)) ||
        printer.JobSize(index) != size) {
        std::fprintf(stderr, "small-job-bench: %s failed (exit %d)\n", command[0].c_str(), status);
        std::exit(1);
    }
    return ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: small-job-bench <kestrolyn-send> <work dir> [rounds]\n");
        return 2;
    }
    const std::string send = argv[1], work = argv[2];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 31;
    const std::string nc = "/usr/bin/nc";
    if (::access(nc.c_str(), X_OK) != 0) {
        std::printf("| small jobs | nc -N | (nc is not installed: netcat-openbsd) | | | |\n");
        return 0;
    }
    // A printer that reads as fast as loopback carries, and one that takes 64 KiB a millisecond,
    // whose last bytes are acknowledged well after the last send.
    TCaptureOptions fast;
    fast.KeepBytes = false;
    fast.Lifetime = std::chrono::hours(1);
    TCaptureOptions slow = fast;
    slow.SlowReadMs = 1;
    slow.SlowReadBytes = 65536;
    TCapturePrinter fastPrinter(fast), slowPrinter(slow);
    const struct {
        size_t Size;
        TCapturePrinter& Printer;
        const char* Name;
        const char* Target;
    } rows[] = {{size_t{1024}, fastPrinter, "1 KiB file", "<= 1.5x"},
                {size_t{1} << 20, fastPrinter, "1 MiB file", "(for comparison)"},
                {size_t{16} << 20, slowPrinter, "16 MiB file, a printer taking 64 KiB a ms",
                 "(for comparison)"}};
    for (const auto& row : rows) {
        const std::string port = std::to_string(row.Printer.Port());
        const std::string file = work + "/small-" + std::to_string(row.Size) + ".prn";
        std::ofstream(file, std::ios::binary) << std::string(row.Size, 'x');
        const std::vector<std::string> ours = {send, "IP:127.0.0.1:" + port, file};
        const std::vector<std::string> theirs = {nc, "-N", "127.0.0.1", port};
        std::vector<double> a, b;
        Timed(row.Printer, ours, "", row.Size); // warm the caches of both once
        Timed(row.Printer, theirs, file, row.Size);
        for (int i = 0; i < rounds; ++i) {
            a.push_back(Timed(row.Printer, ours, "", row.Size));
            b.push_back(Timed(row.Printer, theirs, file, row.Size));
        }
        const double mine = Median(a), bare = Median(b);
        std::printf("| %s, kestrolyn-send (start to exit) | nc -N | %.1f ms | %.1f ms | %.2fx | "
                    "%s |\n",
                    row.Name, mine, bare, mine / bare, row.Target);
    }
    return 0;
}
