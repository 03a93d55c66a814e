#include "CapturePrinter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

using TClock = std::chrono::steady_clock;

// Waits up to ms for fd to become readable; false on time-out.
bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// A listening socket on the loopback address of the family; -1 when there is none.
int ListenOnLoopback(bool ipv6, uint16_t port, int queue) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int bound;
    if (ipv6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 sin6{};
        sin6.sin6_family = AF_INET6;
        sin6.sin6_port = htons(port);
        sin6.sin6_addr = in6addr_loopback;
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&sin6), sizeof sin6);
    } else {
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    }
    if (bound != 0 || ::listen(fd, queue) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint16_t LocalPort(int fd) {
    sockaddr_storage address{};
    socklen_t len = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

void EndConnection(int fd, TCaptureEnd end) {
    if (end == TCaptureEnd::Reset) {
        // A zero linger time makes close send RST instead of FIN.
        const linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    if (end == TCaptureEnd::EndThenClose) {
        ::shutdown(fd, SHUT_WR);
        // Firmware that shuts a connection down and then releases it leaves a moment between.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
}

} // namespace

TCapturePrinter::TCapturePrinter(TCaptureOptions options) : FOptions(std::move(options)) {
    FPaused = FOptions.Paused;
    FAccepting = FOptions.Accepting;
    if (FOptions.ResetFirstAfter >= 0)
        FNextFault = {TCaptureEnd::Reset, static_cast<size_t>(FOptions.ResetFirstAfter)};
    FListen = ListenOnLoopback(FOptions.Ipv6, FOptions.Port, FOptions.AcceptQueue);
    if (FListen < 0)
        throw std::runtime_error("capture printer: cannot listen on the port");
    FPort = LocalPort(FListen);
    FThread = std::thread([this] { Serve(); });
}

TCapturePrinter::~TCapturePrinter() {
    Stop();
}

std::string TCapturePrinter::Address() const {
    return (FOptions.Ipv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(FPort);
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
        if (!FAccepting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (!Readable(FListen, 50))
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        {
            std::lock_guard guard(FMutex);
            ++FConnections;
            FChanged.notify_all();
        }
        Receive(fd, TakeFault());
    }
}

TCaptureFault TCapturePrinter::TakeFault() {
    std::lock_guard guard(FMutex);
    if (FNextFault.End != TCaptureEnd::None)
        return std::exchange(FNextFault, TCaptureFault{});
    return FOptions.EveryConnection;
}

namespace {

// Answers go out whole or not at all; a sender that does not read them loses them.
void SendAnswer(int fd, const std::string& text) {
    if (!text.empty())
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

void TCapturePrinter::Receive(int fd, TCaptureFault fault) {
    const bool faulty = fault.End != TCaptureEnd::None;
    TCapturePjl pjl(FOptions.Pjl);
    TCaptureStatus status(FOptions.Status);
    if (FOptions.EndAtOnce)
        ::shutdown(fd, SHUT_WR);
    std::string job;
    size_t size = 0;
    bool senderReset = false;
    char buffer[65536];
    const auto end = TClock::now() + FOptions.Lifetime;
    while (!FStopping && TClock::now() < end) {
        if (faulty && size >= fault.After) {
            EndConnection(fd, fault.End);
            Finish(std::move(job), size, true);
            return;
        }
        if (FPaused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        SendAnswer(fd, pjl.Due(TClock::now()));
        SendAnswer(fd, status.Due(TClock::now()));
        if (!Readable(fd, 50))
            continue;
        size_t want = sizeof buffer;
        if (FOptions.SlowReadMs > 0)
            want = static_cast<size_t>(FOptions.SlowReadBytes);
        if (faulty)
            want = std::min(want, fault.After - size);
        const ssize_t got = ::recv(fd, buffer, want, 0);
        if (got <= 0) {
            senderReset = got < 0 && errno == ECONNRESET;
            break;
        }
        size += static_cast<size_t>(got);
        // A job that ends by a fault keeps its bytes: the tests look for gaps in them.
        if (FOptions.KeepBytes || faulty)
            job.append(buffer, static_cast<size_t>(got));
        SendAnswer(fd, pjl.Take(buffer, static_cast<size_t>(got)));
        if (pjl.CloseNow())
            break;
        SendAnswer(fd, status.Take(buffer, static_cast<size_t>(got)));
        if (status.CloseNow())
            break;
        if (FOptions.SlowReadMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(FOptions.SlowReadMs));
    }
    ::close(fd);
    Finish(std::move(job), size, false, senderReset);
}

void TCapturePrinter::Finish(std::string job, size_t size, bool endedByFault, bool senderReset) {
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
    FSenderResets.push_back(senderReset);
    if (endedByFault)
        ++FFaultEnds;
    FChanged.notify_all();
}

bool TCapturePrinter::WaitForJobs(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, limit, [&] { return FJobs.size() >= count; });
}

bool TCapturePrinter::WaitForFaultEnds(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, limit, [&] { return FFaultEnds >= count; });
}

bool TCapturePrinter::WaitForConnections(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, limit, [&] { return FConnections >= count; });
}

void TCapturePrinter::FaultNextConnection(TCaptureFault fault) {
    std::lock_guard guard(FMutex);
    FNextFault = fault;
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

bool TCapturePrinter::EndedByReset(size_t index) {
    std::lock_guard guard(FMutex);
    return index < FSenderResets.size() && FSenderResets[index];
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

void TCapturePrinter::SetAccepting(bool accepting) {
    FAccepting = accepting;
}
