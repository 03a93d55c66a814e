#include "../UntypedFile.h"

#include "../ErrorCodes.h"
#include "../Exceptions.h"
#include "DescriptorWait.h"
#include "ErrnoMapping.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor that /dev/stdin, /dev/fd/N or /proc/self/fd/N stands for; -1 for another name.
int NamedDescriptor(const std::string& name) {
    if (name == "/dev/stdin")
        return STDIN_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string start = prefix;
        if (name.compare(0, start.size(), start) != 0 || name.size() == start.size())
            continue;
        const std::string digits = name.substr(start.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(digits);
    }
    return -1;
}

// A socket cannot be opened anew by its name (ENXIO): one handed over as standard input (by
// inetd, socat EXEC:) is read through a copy of its descriptor instead, without waiting reads
// of its own (MSG_DONTWAIT), so the descriptor the caller handed over stays as it was.
int SocketNamed(const std::string& name) {
    const int named = NamedDescriptor(name);
    struct stat st {};
    if (named < 0 || ::fstat(named, &st) != 0 || !S_ISSOCK(st.st_mode))
        return -1;
    return ::fcntl(named, F_DUPFD_CLOEXEC, 0);
}

} // namespace

TUntypedFile::~TUntypedFile() {
    Close();
}

void TUntypedFile::Open(const std::string& name) {
    Close();
    // A name the system would cut (at a NUL byte) or refuse as too long is an invalid name,
    // never another file.
    if (name.find('\0') != std::string::npos || name.size() >= PATH_MAX)
        throw EInOutError(ERROR_PATH_NOT_FOUND);
    // Non-blocking, so a FIFO without a writer cannot hold up the open.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    const int openError = errno;
    if (fd < 0 && openError == ENXIO)
        fd = SocketNamed(name);
    if (fd < 0)
        throw EInOutError(openError == ENAMETOOLONG ? ERROR_PATH_NOT_FOUND
                                                    : WinFileError(openError));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int code = S_ISDIR(st.st_mode) ? WinFileError(EISDIR) : WinFileError(errno);
        ::close(fd);
        throw EInOutError(code);
    }
    FRegular = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
    FFifo = S_ISFIFO(st.st_mode);
    FSocket = S_ISSOCK(st.st_mode);
    if (FRegular)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FFd = fd;
    FBufferStart = FBufferEnd = 0;
    if (!FBuffer)
        FBuffer = std::make_unique<char[]>(ReadAhead);
}

int64_t TUntypedFile::Size() {
    struct stat st {};
    if (::fstat(FFd, &st) != 0)
        throw EInOutError(WinFileError(errno));
    return st.st_size;
}

bool TUntypedFile::Refill() {
    FBufferStart = FBufferEnd = 0;
    if (!FRegular)
        return RefillWaiting();
    ssize_t got;
    do {
        got = ::read(FFd, FBuffer.get(), ReadAhead);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw EInOutError(WinFileError(errno));
    FBufferEnd = static_cast<size_t>(got);
    return got > 0;
}

bool TUntypedFile::WriterGone() {
    if (!FFifo)
        return true;
    // A FIFO reads nothing also before its first writer has come; it has ended once a writer
    // came and went (poll says hung up) and nothing is left to read.
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        throw EInOutError(WinFileError(errno));
    return (p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0;
}

bool TUntypedFile::RefillWaiting() {
    const TDescriptorCalls calls = SystemDescriptorCalls();
    TDescriptorWait wait(calls, FFd, POLLIN);
    // Each refill is a wait of its own: bytes that came ended the one before.
    wait.SetDeadline(TDescriptorWait::TClock::now() + FStallBound);
    for (;;) {
        const ssize_t got = FSocket ? ::recv(FFd, FBuffer.get(), ReadAhead, MSG_DONTWAIT)
                                    : ::read(FFd, FBuffer.get(), ReadAhead);
        if (got > 0) {
            FBufferEnd = static_cast<size_t>(got);
            return true;
        }
        if (got == 0 && WriterGone())
            return false;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN)
            throw EInOutError(WinFileError(errno));
        switch (wait.Wait()) {
        case TWaitOutcome::Ready:
            break;
        case TWaitOutcome::Expired:
            throw EInOutError(ERROR_TIMEOUT);
        case TWaitOutcome::Abandoned:
            throw EInOutError(ERROR_OPERATION_ABORTED);
        case TWaitOutcome::Failed:
            throw EInOutError(WinFileError(wait.Error()));
        }
    }
}

void TUntypedFile::Close() noexcept {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}
