#include "../AppendFile.h"

#include "../ErrorCodes.h"
#include "../Exceptions.h"
#include "../Waits.h"
#include "ErrnoMapping.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

int Descriptor(intptr_t handle) {
    return static_cast<int>(handle);
}

// The lock, waited for in slices; raises when the wait was given up or the bound passed.
void LockExclusive(int fd, std::chrono::milliseconds limit) {
    const TWaitBound bound = TWaitBound::After(limit);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw EInOutError(WinFileError(errno));
        if (bound.Expired())
            throw EInOutError(ERROR_TIMEOUT);
        std::this_thread::sleep_for(bound.NextSlice());
        if (RunWaitHook() == TWaitVerdict::Abandon)
            throw EInOutError(ERROR_OPERATION_ABORTED);
    }
}

// Raises the refusal of a file that is not a regular one; returns for a regular file.
void RefuseUnlessRegular(mode_t mode) {
    if (S_ISREG(mode))
        return;
    if (S_ISLNK(mode))
        throw EInOutError(ERROR_CANT_RESOLVE_FILENAME,
                          "a symbolic link, which is not followed; name the file it points to");
    throw EInOutError(ERROR_ACCESS_DENIED,
                      S_ISFIFO(mode) ? "a FIFO, not a regular file" : "not a regular file");
}

// Whether the file's last byte is a line end; true for an empty file, and where it cannot be
// read (opened for writing only).
bool EndsInLineEnd(int fd, off_t size) {
    char last = '\n';
    return size == 0 || ::pread(fd, &last, 1, size - 1) != 1 || last == '\n';
}

// Appends the bytes in one write, under the caller's lock, whole or not at all: a write the
// file system took only part of (a full disk) is cut back off. A file that does not end in a
// line end (a line an earlier program left torn) gets one first, so the new line stays a line
// of its own. 0, or the errno of the failure.
int AppendWhole(int fd, const std::string& bytes) {
    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return errno;
    const std::string text = EndsInLineEnd(fd, file.st_size) ? bytes : "\n" + bytes;
    ssize_t written = 0;
    do
        written = ::write(fd, text.data(), text.size());
    while (written < 0 && errno == EINTR);
    if (written >= 0 && static_cast<size_t>(written) == text.size())
        return 0;
    const int error = written < 0 ? errno : ENOSPC;
    if (written > 0) {
        int cut = 0;
        do
            cut = ::ftruncate(fd, file.st_size);
        while (cut != 0 && errno == EINTR);
    }
    return error;
}

} // namespace

TAppendFile::~TAppendFile() {
    Close();
}

void TAppendFile::Open(const std::string& name) {
    Close();
    if (name.find('\0') != std::string::npos || name.size() >= PATH_MAX)
        throw EInOutError(ERROR_PATH_NOT_FOUND);
    // A link or a special file is refused before it is opened: opening a FIFO or a device may
    // wait or do something of its own.
    struct stat before {};
    if (::lstat(name.c_str(), &before) == 0)
        RefuseUnlessRegular(before.st_mode);
    // O_APPEND: every write goes to the end as the file is then, whoever else writes to it.
    // O_NOFOLLOW and O_NONBLOCK: what was put there since the check neither leads elsewhere
    // nor holds the open (a FIFO without a reader fails at once). Read access, where granted,
    // lets an append see whether the file ends in a line end.
    const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(name.c_str(), O_RDWR | flags, 0644);
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.c_str(), O_WRONLY | flags, 0644);
    if (fd < 0 && errno == ELOOP)
        RefuseUnlessRegular(S_IFLNK);
    if (fd < 0 && errno == ENXIO)
        RefuseUnlessRegular(S_IFIFO);
    if (fd < 0)
        throw EInOutError(errno == ENAMETOOLONG ? ERROR_PATH_NOT_FOUND : WinFileError(errno));
    FHandle = fd;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        Close();
        throw EInOutError(WinFileError(error));
    }
    if (!S_ISREG(opened.st_mode)) {
        Close();
        RefuseUnlessRegular(opened.st_mode);
    }
}

void TAppendFile::Append(const std::string& bytes, std::chrono::milliseconds lockBound) {
    const int fd = Descriptor(FHandle);
    LockExclusive(fd, lockBound);
    const int error = AppendWhole(fd, bytes);
    ::flock(fd, LOCK_UN);
    if (error != 0)
        throw EInOutError(WinFileError(error), "the line was not written");
}

void TAppendFile::Close() noexcept {
    if (FHandle != -1)
        ::close(Descriptor(FHandle));
    FHandle = -1;
}
