#include "CapturePrinter.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// Waits up to ms for fd to become readable; false on time-out.
bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

} // namespace

TCapturePrinter::TCapturePrinter(TCaptureOptions options) : FOptions(std::move(options)) {
    FResetNext = FOptions.ResetFirstAfter;
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0)
        throw std::runtime_error("capture printer: socket failed");
    const int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(FOptions.Port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
        ::listen(FListen, 16) != 0) {
        ::close(FListen);
        throw std::runtime_error("capture printer: cannot listen on the port");
    }
    socklen_t len = sizeof sin;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&sin), &len);
    FPort = ntohs(sin.sin_port);
    FThread = std::thread([this] { Serve(); });
}

TCapturePrinter::~TCapturePrinter() {
    Stop();
}

void TCapturePrinter::Stop() {
    FStopping = true;
    if (FThread.joinable())
        FThread.join();
    if (FListen >= 0)
        ::close(FListen);
    FListen = -1;
}

void TCapturePrinter::Serve() {
    const auto end = TClock::now() + FOptions.Lifetime;
    while (!FStopping && TClock::now() < end) {
        if (!Readable(FListen, 50))
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        {
            std::lock_guard guard(FMutex);
            ++FConnections;
        }
        Receive(fd, FResetNext.exchange(-1));
    }
}

void TCapturePrinter::Receive(int fd, int resetAfter) {
    const bool resetThis = resetAfter >= 0;
    std::string job;
    size_t size = 0;
    char buffer[65536];
    const auto end = TClock::now() + FOptions.Lifetime;
    while (!FStopping && TClock::now() < end) {
        if (resetThis && job.size() >= static_cast<size_t>(resetAfter)) {
            // A zero linger time makes close send RST instead of FIN.
            const linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(fd);
            std::lock_guard guard(FMutex);
            ++FResets;
            FJobs.push_back(std::move(job));
            FFinished.push_back(TClock::now());
            FSizes.push_back(size);
            FChanged.notify_all();
            return;
        }
        if (FPaused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (!Readable(fd, 50))
            continue;
        size_t want = sizeof buffer;
        if (FOptions.SlowReadMs > 0)
            want = static_cast<size_t>(FOptions.SlowReadBytes);
        if (resetThis)
            want = std::min(want, static_cast<size_t>(resetAfter) - job.size());
        const ssize_t got = ::recv(fd, buffer, want, 0);
        if (got <= 0)
            break;
        size += static_cast<size_t>(got);
        // A job that resets keeps its bytes: the reset point is counted in them.
        if (FOptions.KeepBytes || resetThis)
            job.append(buffer, static_cast<size_t>(got));
        if (FOptions.SlowReadMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(FOptions.SlowReadMs));
    }
    ::close(fd);
    Finish(std::move(job), size);
}

void TCapturePrinter::Finish(std::string job, size_t size) {
    const auto finished = TClock::now();
    std::lock_guard guard(FMutex);
    if (!FOptions.Folder.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/job-%04zu.prn", FJobs.size() + 1);
        std::ofstream(FOptions.Folder + name, std::ios::binary) << job;
    }
    FJobs.push_back(std::move(job));
    FFinished.push_back(finished);
    FSizes.push_back(size);
    FChanged.notify_all();
}

bool TCapturePrinter::WaitForJobs(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, limit, [&] { return FJobs.size() >= count; });
}

bool TCapturePrinter::WaitForReset(std::chrono::milliseconds limit, size_t resets) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, limit, [&] { return FResets >= resets; });
}

std::vector<std::string> TCapturePrinter::Jobs() {
    std::lock_guard guard(FMutex);
    return FJobs;
}

std::string TCapturePrinter::Job(size_t index) {
    std::lock_guard guard(FMutex);
    return index < FJobs.size() ? FJobs[index] : std::string();
}

std::chrono::steady_clock::time_point TCapturePrinter::FinishedAt(size_t index) {
    std::lock_guard guard(FMutex);
    return index < FFinished.size() ? FFinished[index] : std::chrono::steady_clock::time_point{};
}

size_t TCapturePrinter::JobSize(size_t index) {
    std::lock_guard guard(FMutex);
    return index < FSizes.size() ? FSizes[index] : 0;
}

size_t TCapturePrinter::JobCount() {
    std::lock_guard guard(FMutex);
    return FJobs.size();
}

size_t TCapturePrinter::ConnectionCount() {
    std::lock_guard guard(FMutex);
    return FConnections;
}

void TCapturePrinter::SetPaused(bool paused) {
    FPaused = paused;
}
