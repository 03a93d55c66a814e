#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// Reads what is waiting on a non-blocking descriptor until want bytes came or nothing more
// comes for a while; bounded.
inline std::string DrainDescriptor(int fd, size_t want = SIZE_MAX) {
    std::string out;
    char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < want && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, want == SIZE_MAX ? 0 : 50) <= 0)
            break;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        out.append(buffer, static_cast<size_t>(got));
    }
    return out;
}

// A FIFO with a reading end of the test's own, which reads only when asked.
class TFifoReader {
public:
    explicit TFifoReader(std::string path) : FPath(std::move(path)) {
        ::mkfifo(FPath.c_str(), 0600);
        FReader = ::open(FPath.c_str(), O_RDONLY | O_NONBLOCK);
    }
    TFifoReader(const TFifoReader&) = delete;
    TFifoReader& operator=(const TFifoReader&) = delete;
    ~TFifoReader() { ::close(FReader); }

    const std::string& Path() const { return FPath; }
    bool IsOpen() const { return FReader >= 0; }
    int Descriptor() const { return FReader; }
    // The smallest the system allows (one page), so a test fills it quickly.
    int ShrinkCapacity() { return ::fcntl(FReader, F_SETPIPE_SZ, 4096); }
    std::string Drain() { return DrainDescriptor(FReader); }
    // What the writer sent, once want bytes came (bounded).
    std::string Received(size_t want) { return DrainDescriptor(FReader, want); }
    // Up to count of the bytes waiting, without waiting for more.
    std::string Read(size_t count) {
        std::string out(count, '\0');
        const ssize_t got = ::read(FReader, out.data(), count);
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return out;
    }

private:
    std::string FPath;
    int FReader = -1;
};

// A pseudo-terminal: the program opens its terminal side by name, the test plays the line.
class TPseudoTerminal {
public:
    TPseudoTerminal() {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (FMaster >= 0 && ::grantpt(FMaster) == 0 && ::unlockpt(FMaster) == 0)
            FPath = ::ptsname(FMaster);
        // Held open so the line keeps its settings while the program opens and closes it.
        if (!FPath.empty())
            FTerminal = ::open(FPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;
    ~TPseudoTerminal() {
        ::close(FTerminal);
        ::close(FMaster);
    }

    bool IsOpen() const { return FTerminal >= 0; }
    const std::string& Path() const { return FPath; }
    // What the terminal side sent, once want bytes came (bounded).
    std::string Received(size_t want) { return DrainDescriptor(FMaster, want); }
    bool Send(const std::string& bytes) {
        return ::write(FMaster, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Whether what the line sent has reached the terminal side's input (bounded).
    bool InputWaiting() const {
        pollfd p{FTerminal, POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1;
    }
    termios Settings() const {
        termios t{};
        ::tcgetattr(FTerminal, &t);
        return t;
    }

private:
    int FMaster = -1;
    int FTerminal = -1;
    std::string FPath;
};
