// fleet-bench throughput <kestrolyn-send> <printers> <MiB>
// fleet-bench scale <destinations> <silent> <parallel>
//
// throughput: every one of <printers> capture printers on loopback takes one <MiB> job, first
// from kestrolyn-send serving all of them at once, then from one bare client per printer (a
// thread each, blocking 1 KiB sends, as bare-send does); the times run from the start to the
// last byte at the last printer. The peak memory of kestrolyn-send to all printers is compared
// with its peak to one printer: the file is streamed by each job, never copied per printer.
//
// scale: a fleet run in this process to <destinations> loopback ports, all refusing but
// <silent> that never answer a connect (listeners whose queue is full); it must end within the
// connect bound times the rounds that <parallel> implies, report every destination, and leave
// as many descriptors open as before it.
#include "CapturePrinter.h"
#include "destinations/PrinterIP.h"
#include "jobs/Fleet.h"
#include "platform/Sockets.h"
#include "support/ChildProcess.h"
#include "support/SilentListener.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

std::string At(uint16_t port) {
    return "IP:127.0.0.1:" + std::to_string(port);
}

size_t OpenDescriptors() {
    size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

void BareSend(uint16_t port, const std::string& file) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        char block[1024];
        size_t got = 0;
        while (in && (got = std::fread(block, 1, sizeof block, in)) > 0)
            if (::send(sock, block, got, MSG_NOSIGNAL) != static_cast<ssize_t>(got))
                break;
        if (in)
            std::fclose(in);
    }
    ::close(sock);
}

struct TFleetOfPrinters {
    explicit TFleetOfPrinters(size_t count) {
        TCaptureOptions options;
        options.KeepBytes = false;
        options.Lifetime = std::chrono::seconds(600);
        for (size_t i = 0; i < count; ++i)
            Printers.push_back(std::make_unique<TCapturePrinter>(options));
    }
    bool AllHave(size_t jobs) {
        for (const auto& printer : Printers)
            if (!printer->WaitForJobs(jobs, std::chrono::minutes(5)))
                return false;
        return true;
    }
    std::vector<std::unique_ptr<TCapturePrinter>> Printers;
};

struct TSendRun {
    int Status = -1;
    double Ms = 0;
    long MaxRssKiB = 0;
};

TSendRun SendToAll(const std::string& send, TFleetOfPrinters& fleet, const std::string& file) {
    std::string to;
    for (const auto& printer : fleet.Printers)
        to += (to.empty() ? "" : ",") + At(printer->Port());
    const auto start = TClock::now();
    TChildProcess child(
        {send, "--parallel", std::to_string(fleet.Printers.size()), "--to", to, file});
    TSendRun run;
    run.Status = child.Wait(std::chrono::minutes(10));
    run.MaxRssKiB = child.MaxRssKiB();
    if (!fleet.AllHave(1))
        run.Status = -1;
    run.Ms = MsSince(start);
    return run;
}

int Throughput(const std::string& send, size_t printers, size_t mib) {
    // Written a block at a time: the children start as copies of this process, and their peak
    // memory would count a file held here.
    TTempDir dir;
    const std::string file = dir.Path("job.prn");
    {
        std::ofstream out(file, std::ios::binary);
        const std::string block = PatternBytes(size_t{1} << 16, 3);
        for (size_t i = 0; i < (mib << 20) / block.size(); ++i)
            out << block;
    }
    TFleetOfPrinters one(1);
    const TSendRun single = SendToAll(send, one, file);
    TFleetOfPrinters many(printers);
    const TSendRun ours = SendToAll(send, many, file);
    TFleetOfPrinters reference(printers);
    const auto start = TClock::now();
    std::vector<std::thread> clients;
    for (const auto& printer : reference.Printers)
        clients.emplace_back(BareSend, printer->Port(), file);
    for (std::thread& client : clients)
        client.join();
    const bool referenceOk = reference.AllHave(1);
    const double bare = MsSince(start);
    std::printf("| %zu printers x %zu MiB, start to last byte | one bare client per printer | "
                "%.0f ms | %.0f ms | %.2fx | <= 1.5x | %s |\n",
                printers, mib, ours.Ms, bare, ours.Ms / bare,
                ours.Status == 0 && referenceOk && ours.Ms <= 1.5 * bare ? "yes" : "NO");
    std::printf("| peak memory of kestrolyn-send, %zu printers x %zu MiB | the same to 1 printer | "
                "%ld KiB | %ld KiB | %.2fx | flat (no copy per printer: < +%zu MiB) | %s |\n",
                printers, mib, ours.MaxRssKiB, single.MaxRssKiB,
                static_cast<double>(ours.MaxRssKiB) / static_cast<double>(single.MaxRssKiB), mib,
                single.Status == 0 && ours.MaxRssKiB - single.MaxRssKiB < long(mib) * 1024 ? "yes"
                                                                                           : "NO");
    return ours.Status == 0 && single.Status == 0 ? 0 : 1;
}

// A port that refuses: bound, never listening.
int RefusingSocket(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sin;
    // A port that could not be bound stays 0, which refuses all the same.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &length) == 0)
        port = ntohs(sin.sin_port);
    return fd;
}

int Scale(size_t destinations, size_t silent, size_t parallel) {
    // Each refusing port and each silent listener hold descriptors of this process.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> refusing;
    std::vector<std::unique_ptr<TSilentListener>> listeners;
    TFleetPlan plan;
    for (size_t i = 0; i < destinations; ++i) {
        uint16_t port = 0;
        if (i % (destinations / std::max<size_t>(silent, 1)) == 0 && listeners.size() < silent) {
            listeners.push_back(std::make_unique<TSilentListener>());
            port = listeners.back()->Port();
        } else {
            refusing.push_back(RefusingSocket(port));
        }
        plan.Destinations.push_back(At(port));
    }
    TTempDir dir;
    const TJobRequest job = TJobRequest::File(dir.Write("job.prn", "x"));
    plan.Jobs.push_back(job);
    plan.Parallel = parallel;
    plan.MakeDestination = [&plan](size_t i) {
        return std::make_unique<TPrinterIP>(plan.Destinations[i]);
    };
    const size_t before = OpenDescriptors();
    const auto start = TClock::now();
    const std::vector<TFleetResult> results = TFleet(plan).Run();
    const double ms = MsSince(start);
    const size_t after = OpenDescriptors();
    size_t failed = 0;
    for (const TFleetResult& result : results)
        failed += result.Grade == TJobGrade::Failed && !result.Error.empty() ? 1u : 0u;
    const size_t rounds = (destinations + parallel - 1) / parallel;
    const double bound = static_cast<double>(rounds) *
                         std::chrono::duration<double, std::milli>(ConnectTimeLimit).count();
    std::printf("| %zu destinations (%zu silent), %zu at once: every failure reported, start to "
                "end | connect bound x %zu rounds | %.0f ms | %.0f ms | %.2fx | <= 1x, %zu of %zu "
                "reported, descriptors %zu before and %zu after | %s |\n",
                destinations, silent, parallel, rounds, ms, bound, ms / bound, failed, destinations,
                before, after,
                ms <= bound && failed == destinations && after == before ? "yes" : "NO");
    for (const int fd : refusing)
        ::close(fd);
    return failed == destinations && after == before ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "throughput")
        return Throughput(args[1], std::stoul(args[2]), std::stoul(args[3]));
    if (args.size() == 4 && args[0] == "scale")
        return Scale(std::stoul(args[1]), std::stoul(args[2]), std::stoul(args[3]));
    std::fputs("usage: fleet-bench throughput <kestrolyn-send> <printers> <MiB>\n"
               "       fleet-bench scale <destinations> <silent> <parallel>\n",
               stderr);
    return 2;
}
