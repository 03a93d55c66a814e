// kestrolyn-bench <build dir> <work dir> <cups socket> <RESULTS.md> [rounds]
// Runs each benchmark as interleaved pairs (ours, reference, ours, reference, ...) against a
// capture printer on loopback, takes medians and prints each as a ratio to its reference.
// Times run from the start of the process to the last byte at the printer.
#include "CapturePrinter.h"
#include "support/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Longer than any one run takes; a run past it is killed and counts as failed.
constexpr std::chrono::minutes RunLimit{10};

struct TProcessResult {
    int Status = -1;
    long MaxRssKiB = 0;
    double Ms = 0; // from the start to the end of the process
};

TProcessResult Run(const std::vector<std::string>& args) {
    const auto start = TClock::now();
    TChildProcess child(args);
    const int status = child.Wait(RunLimit);
    return {status, child.MaxRssKiB(),
            std::chrono::duration<double, std::milli>(TClock::now() - start).count()};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TRow {
    std::string Name;
    std::string Reference;
    double Ours = 0, Theirs = 0; // medians, in ms or KiB
    std::string Unit;
    std::string Target;
    bool Met = false;
    double Ratio() const { return Ours / Theirs; }
};

class TBench {
public:
    TBench(std::string build, std::string work, int rounds)
        : FBuild(std::move(build)), FWork(std::move(work)), FRounds(rounds) {
        TCaptureOptions options;
        options.KeepBytes = false;
        options.Lifetime = std::chrono::hours(2);
        FPrinter = std::make_unique<TCapturePrinter>(options);
    }

    uint16_t Port() const { return FPrinter->Port(); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(Port()); }
    std::string Kestrolyn() const { return FBuild + "/src/kestrolyn"; }
    std::string Tool(const char* name) const { return FBuild + "/bench/" + name; }

    std::string MakeFile(const std::string& name, size_t size) {
        std::string path = FWork + "/" + name;
        std::ofstream out(path, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
        for (size_t left = size; left > 0;) {
            const size_t n = std::min(left, block.size());
            out.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        return path;
    }

    // Milliseconds from the start of the command to the last byte of its job at the printer.
    double ToLastByte(const std::vector<std::string>& command, size_t expected) {
        const size_t index = FPrinter->JobCount();
        const auto start = TClock::now();
        const TProcessResult result = Run(command);
        if (result.Status != 0 || !FPrinter->WaitForJobs(index + 1, std::chrono::minutes(5)) ||
            FPrinter->JobSize(index) != expected) {
            std::fprintf(stderr, "bench: %s failed (exit %d, %zu of %zu bytes)\n",
                         command[0].c_str(), result.Status, FPrinter->JobSize(index), expected);
            std::exit(1);
        }
        return std::chrono::duration<double, std::milli>(FPrinter->FinishedAt(index) - start)
            .count();
    }

    static double Elapsed(const std::vector<std::string>& command) {
        const TProcessResult result = Run(command);
        if (result.Status != 0) {
            std::fprintf(stderr, "bench: %s failed\n", command[0].c_str());
            std::exit(1);
        }
        return result.Ms;
    }

    // Interleaved pairs; the medians of both sides.
    std::pair<double, double> Pairs(const std::function<double()>& ours,
                                    const std::function<double()>& reference) {
        std::vector<double> a, b;
        ours(); // warm the caches of both once
        reference();
        for (int i = 0; i < FRounds; ++i) {
            a.push_back(ours());
            b.push_back(reference());
        }
        return {Median(a), Median(b)};
    }

private:
    std::string FBuild, FWork;
    int FRounds;
    std::unique_ptr<TCapturePrinter> FPrinter;
};

// User and system time of a running process, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// Percent of one core the program uses over a span while a slow printer takes its file.
double SlowPrinterCpu(const std::function<std::vector<std::string>(const std::string&)>& command,
                      const std::string& file, double seconds) {
    TCaptureOptions options;
    options.KeepBytes = false;
    options.SlowReadMs = 10;
    options.SlowReadBytes = 2048; // about 200 KB/s
    TCapturePrinter printer(options);
    std::vector<std::string> args = command(file);
    args[2] = "127.0.0.1:" + std::to_string(printer.Port());
    TChildProcess program(args);
    const pid_t pid = program.Pid();
    if (pid < 0)
        return 100;
    // Start-up is not what this measures: count from one second in.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = CpuSeconds(pid);
    const auto start = TClock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = CpuSeconds(pid) - before;
    const double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
    return 100 * used / elapsed; // the program is killed on the way out
}

// The median and worst wait of a click on Cancel for its question, from cancel-latency.
struct TLatencies {
    double CancelMedian = 0, CancelWorst = 0, RepaintMedian = 0, RepaintWorst = 0;
};

TLatencies Latencies(const std::string& tool, uint16_t port, const std::string& file, int clicks) {
    TChildProcess latency({tool, std::to_string(port), file, std::to_string(clicks)});
    if (latency.Wait(RunLimit) != 0) {
        std::fprintf(stderr, "bench: cancel-latency failed\n");
        std::exit(1);
    }
    TLatencies latencies;
    std::istringstream(latency.Out()) >> latencies.CancelMedian >> latencies.CancelWorst >>
        latencies.RepaintMedian >> latencies.RepaintWorst;
    return latencies;
}

std::string Machine() {
    std::string cpu = "unknown processor";
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname name{};
    ::uname(&name);
    std::ostringstream out;
    out << ::sysconf(_SC_NPROCESSORS_ONLN) << " cores, " << cpu << ", Linux " << name.release;
    return out.str();
}

std::string Format(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.1f", value);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: kestrolyn-bench <build dir> <work dir> <cups socket> "
                             "<results.md> [rounds]\n");
        return 2;
    }
    const std::string build = argv[1], work = argv[2], cups = argv[3], results = argv[4];
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 11;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("KESTROLYN_REGISTRY", (work + "/registry.sqlite3").c_str(), 1);
    ::setenv("CUPS_SERVER", cups.c_str(), 1);
    TBench bench(build, work, rounds);
    if (Run({"/usr/sbin/lpadmin", "-h", cups, "-p", "bench", "-E", "-v",
             "socket://" + bench.Address()})
            .Status != 0) {
        std::fprintf(stderr, "bench: cannot add the raw queue\n");
        return 1;
    }
    const auto kestrolyn = [&](const std::string& file) {
        return std::vector<std::string>{bench.Kestrolyn(), "-IP", bench.Address(), file, "-CLOSE"};
    };
    const auto lp = [&](const std::string& file) {
        return std::vector<std::string>{"/usr/bin/lp", "-h", cups,  "-d",
                                        "bench",       "-o", "raw", file};
    };
    std::vector<TRow> rows;

    const size_t big = 64u << 20;
    const std::string file64 = bench.MakeFile("64MiB.prn", big);
    for (const int readSize : {1024, 65536}) {
        const auto [ours, bare] = bench.Pairs(
            [&] { return bench.ToLastByte(kestrolyn(file64), big); },
            [&] {
                return bench.ToLastByte({bench.Tool("bare-send"), std::to_string(bench.Port()),
                                         file64, std::to_string(readSize)},
                                        big);
            });
        const bool main = readSize == 1024;
        rows.push_back({"64 MiB file, IP Printer (process start to last byte)",
                        main ? "bare client, 1 KiB reads, 1 KiB sends"
                             : "bare client, 64 KiB reads, 1 KiB sends",
                        ours, bare, "ms", main ? "<= 0.5x" : "(for comparison)",
                        main ? ours / bare <= 0.5 : true});
    }
    for (const size_t size : {size_t{1} << 20, size_t{1024}}) {
        const std::string file = bench.MakeFile(std::to_string(size) + ".prn", size);
        const auto [ours, viaLp] =
            bench.Pairs([&] { return bench.ToLastByte(kestrolyn(file), size); },
                        [&] { return bench.ToLastByte(lp(file), size); });
        const bool small = size == 1024;
        rows.push_back({small ? "1 KiB file, IP Printer" : "1 MiB file, IP Printer",
                        "lp -o raw through a CUPS raw queue", ours, viaLp, "ms",
                        small ? "(for comparison)" : "<= 1.1x", small || ours / viaLp <= 1.1});
    }
    {
        const auto [ours, viaLp] = bench.Pairs(
            [&] {
                return bench.ToLastByte({bench.Tool("spooler-run"), "bench", file64}, big);
            },
            [&] { return bench.ToLastByte(lp(file64), big); });
        rows.push_back({"64 MiB file, Windows Printer (CUPS raw queue)", "lp -o raw", ours, viaLp,
                        "ms", "<= 1.0x", ours / viaLp <= 1.0});
    }
    const size_t gib = size_t{1} << 30;
    const std::string huge = bench.MakeFile("1GiB.prn", gib);
    {
        const auto [ours, bare] = bench.Pairs(
            [&] { return bench.ToLastByte(kestrolyn(huge), gib); },
            [&] {
                return bench.ToLastByte(
                    {bench.Tool("bare-send"), std::to_string(bench.Port()), huge, "1024"}, gib);
            });
        rows.push_back({"1 GiB file, IP Printer (process start to last byte)",
                        "bare client, 1 KiB reads, 1 KiB sends", ours, bare, "ms", "<= 0.3x",
                        ours / bare <= 0.3});
    }
    {
        const std::string small = bench.MakeFile("1MiB-rss.prn", 1u << 20);
        const long smallRss = Run(kestrolyn(small)).MaxRssKiB;
        bench.ToLastByte(kestrolyn(small), 1u << 20); // keep the printer's count in step
        const long hugeRss = Run(kestrolyn(huge)).MaxRssKiB;
        bench.ToLastByte(kestrolyn(small), 1u << 20);
        TRow row{"peak resident memory, 1 GiB file job",
                 "the same for a 1 MiB file",
                 double(hugeRss),
                 double(smallRss),
                 "KiB",
                 "<= +2048 KiB",
                 hugeRss - smallRss <= 2048};
        rows.push_back(row);
    }
    {
        const auto [ours, minimal] = bench.Pairs(
            [&] {
                return TBench::Elapsed({bench.Kestrolyn(), "-CLOSE"});
            },
            [&] { return TBench::Elapsed({bench.Tool("minimal-qt")}); });
        rows.push_back({"start-up: kestrolyn -CLOSE", "minimal Qt Widgets program", ours, minimal,
                        "ms", "<= 1.3x", ours / minimal <= 1.3});
    }
    {
        // A printer that takes 200 KB/s: what the program costs while it waits on it.
        const double seconds = 10;
        const double percent = SlowPrinterCpu(kestrolyn, file64, seconds);
        rows.push_back({"CPU while a 200 KB/s printer takes a 64 MiB file (10 s)", "one core",
                        percent, 100, "%", "<= 5%", percent <= 5});
    }
    {
        // From a click's posting to its question, and from a repaint's posting to the paint,
        // while a file is being sent. The printer takes at most 64 KiB a millisecond, so that
        // the job outlasts the clicks: on loopback the program sends a gigabyte in a second or
        // two.
        TCaptureOptions options;
        options.KeepBytes = false;
        options.SlowReadMs = 1;
        options.SlowReadBytes = 65536;
        TCapturePrinter printer(options);
        const TLatencies latencies =
            Latencies(bench.Tool("cancel-latency"), printer.Port(), huge, 20);
        rows.push_back({"Cancel answered while sending (median; worst " +
                            Format(latencies.CancelWorst) + " ms)",
                        "one 60 Hz frame", latencies.CancelMedian, 1000.0 / 60, "ms", "<= 16.7 ms",
                        latencies.CancelWorst <= 1000.0 / 60});
        rows.push_back({"window repainted while sending (median; worst " +
                            Format(latencies.RepaintWorst) + " ms)",
                        "50 ms", latencies.RepaintMedian, 50, "ms", "<= 50 ms",
                        latencies.RepaintMedian <= 50});
    }
    ::unlink(huge.c_str());

    std::ostringstream table;
    table << "| benchmark | reference | ours | reference | ratio | target | met |\n"
          << "|---|---|---|---|---|---|---|\n";
    for (const TRow& row : rows) {
        table << "| " << row.Name << " | " << row.Reference << " | " << Format(row.Ours) << " "
              << row.Unit << " | " << Format(row.Theirs) << " " << row.Unit << " | "
              << Format(row.Ratio()) << "x | " << row.Target << " | " << (row.Met ? "yes" : "NO")
              << " |\n";
    }
    std::printf("%s", table.str().c_str());
    std::ofstream out(results);
    out << "# Benchmark results\n\nMachine: " << Machine() << ".\n\nEach time is the median of "
        << rounds << " interleaved runs (ours, reference, ours, ...) in one invocation of "
        << "`make bench`; a ratio below 1 means Kestrolyn is faster. Times run from the start "
           "of the process to the last byte at a capture printer on loopback.\n\n"
        << table.str();
    return 0;
}
