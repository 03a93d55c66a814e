#include "../UntypedFile.h"

#include "../Exceptions.h"
#include "ErrnoMapping.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TUntypedFile::~TUntypedFile() {
    Close();
}

void TUntypedFile::Open(const std::string& name) {
    Close();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(WinFileError(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int code = S_ISDIR(st.st_mode) ? WinFileError(EISDIR) : WinFileError(errno);
        ::close(fd);
        throw EInOutError(code);
    }
    FFd = fd;
    FPosition = 0;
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
    ssize_t got;
    do {
        got = ::read(FFd, FBuffer.get(), ReadAhead);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw EInOutError(WinFileError(errno));
    FBufferStart = 0;
    FBufferEnd = static_cast<size_t>(got);
    return got > 0;
}

int32_t TUntypedFile::BlockRead(void* buffer, int32_t count) {
    if (FFd < 0)
        throw EInOutError(WinFileError(EBADF));
    if (count <= 0)
        return 0;
    if (FBufferStart == FBufferEnd && !Refill())
        return 0;
    const size_t n = std::min(static_cast<size_t>(count), FBufferEnd - FBufferStart);
    std::memcpy(buffer, FBuffer.get() + FBufferStart, n);
    FBufferStart += n;
    FPosition += static_cast<int64_t>(n);
    return static_cast<int32_t>(n);
}

bool TUntypedFile::Eof() {
    if (FBufferStart < FBufferEnd)
        return false;
    return FPosition >= Size();
}

void TUntypedFile::Close() noexcept {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}
