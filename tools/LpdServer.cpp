#include "LpdServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

bool ReadableWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

void SendAll(int fd, const std::string& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void ResetConnection(int fd) {
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

// The size before the first space of "size name".
size_t FileSize(const std::string& operands) {
    try {
        return static_cast<size_t>(std::stoull(operands.substr(0, operands.find(' '))));
    } catch (const std::exception&) {
        return 0;
    }
}

std::string FileName(const std::string& operands) {
    const auto space = operands.find(' ');
    return space == std::string::npos ? std::string() : operands.substr(space + 1);
}

} // namespace

TLpdServer::TLpdServer(TLpdFault fault, std::chrono::seconds lifetime)
    : FFault(std::move(fault)), FEnd(TClock::now() + lifetime) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(FListen, 8) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (FListen >= 0)
            ::close(FListen);
        throw std::runtime_error("LPD server: cannot listen on 127.0.0.1");
    }
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
}

TLpdServer::~TLpdServer() {
    Stop();
}

std::string TLpdServer::Queue(const std::string& queue) const {
    return "127.0.0.1:" + std::to_string(FPort) + "/" + queue;
}

void TLpdServer::Stop() {
    {
        const std::lock_guard guard(FMutex);
        FStopping = true;
    }
    if (FThread.joinable())
        FThread.join();
    if (FListen >= 0)
        ::close(FListen);
    FListen = -1;
}

bool TLpdServer::WaitForJobs(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, limit, [&] { return FJobs.size() >= count; });
}

std::vector<TLpdJob> TLpdServer::Jobs() {
    const std::lock_guard guard(FMutex);
    return FJobs;
}

bool TLpdServer::Running() {
    const std::lock_guard guard(FMutex);
    return !FStopping && TClock::now() < FEnd;
}

void TLpdServer::Serve() {
    for (;;) {
        if (!Running())
            return;
        if (!ReadableWithin(FListen, 20))
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        TLpdJob job = Receive(fd);
        ::close(fd);
        const std::lock_guard guard(FMutex);
        FJobs.push_back(std::move(job));
        FChanged.notify_all();
    }
}

TLpdJob TLpdServer::Receive(int fd) {
    TLpdJob job;
    std::string line;
    if (!ReadLine(fd, line) || line.empty() || line[0] != '\2')
        return job;
    job.Queue = line.substr(1);
    if (!Answer(fd, TLpdStep::ReceiveJob))
        return job;
    bool control = false;
    bool data = false;
    // Subcommands until the client ends the connection.
    while (ReadLine(fd, line)) {
        if (line.empty() || (line[0] != '\2' && line[0] != '\3'))
            return job;
        const bool isControl = line[0] == '\2';
        const std::string operands = line.substr(1);
        if (!Answer(fd, isControl ? TLpdStep::ControlCommand : TLpdStep::DataCommand))
            return job;
        std::string bytes;
        if (!ReadBytes(fd, FileSize(operands) + 1, bytes) || bytes.back() != '\0')
            return job;
        bytes.pop_back();
        (isControl ? job.ControlName : job.DataName) = FileName(operands);
        (isControl ? job.Control : job.Data) = std::move(bytes);
        if (!Answer(fd, isControl ? TLpdStep::ControlFile : TLpdStep::DataFile))
            return job;
        (isControl ? control : data) = true;
    }
    // ReadLine is false at the client's end of stream as at a failure: only a clean end with
    // both files is a job.
    char probe = 0;
    job.Complete = control && data && ::recv(fd, &probe, 1, MSG_DONTWAIT) == 0;
    return job;
}

bool TLpdServer::Answer(int fd, TLpdStep step) {
    if (FFault.Reaction == TLpdReaction::None || FFault.At != step) {
        SendAll(fd, std::string(1, '\0'));
        return true;
    }
    switch (FFault.Reaction) {
    case TLpdReaction::Refuse:
        SendAll(fd, std::string(1, FFault.Byte) + FFault.Text);
        break;
    case TLpdReaction::Reset:
        ResetConnection(fd);
        break;
    case TLpdReaction::Stall:
        // Holds the connection, reading nothing, until the client ends it or the server stops.
        for (;;) {
            pollfd p{fd, POLLRDHUP, 0};
            if (!Running() || ::poll(&p, 1, 20) > 0)
                break;
        }
        break;
    case TLpdReaction::None:
        break;
    }
    return false;
}

bool TLpdServer::ReadLine(int fd, std::string& line) {
    line.clear();
    for (;;) {
        std::string byte;
        if (!ReadBytes(fd, 1, byte))
            return false;
        if (byte[0] == '\n')
            return true;
        line += byte;
    }
}

bool TLpdServer::ReadBytes(int fd, size_t count, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    while (bytes.size() < count) {
        if (!Running())
            return false;
        if (!ReadableWithin(fd, 20))
            continue;
        const size_t want = std::min(sizeof buffer, count - bytes.size());
        const ssize_t got = ::recv(fd, buffer, want, 0);
        if (got <= 0)
            return false;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return true;
}
