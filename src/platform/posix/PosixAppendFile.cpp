#include "../AppendFile.h"

#include "../ErrorCodes.h"
#include "../Exceptions.h"
#include "../Waits.h"
#include "ErrnoMapping.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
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

} // namespace

TAppendFile::~TAppendFile() {
    Close();
}

void TAppendFile::Open(const std::string& name) {
    Close();
    if (name.find('\0') != std::string::npos || name.size() >= PATH_MAX)
        throw EInOutError(ERROR_PATH_NOT_FOUND);
    // O_APPEND: every write goes to the end as the file is then, whoever else writes to it.
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        throw EInOutError(errno == ENAMETOOLONG ? ERROR_PATH_NOT_FOUND : WinFileError(errno));
    FHandle = fd;
}

void TAppendFile::Append(const std::string& bytes, std::chrono::milliseconds lockBound) {
    const int fd = Descriptor(FHandle);
    LockExclusive(fd, lockBound);
    // One write for the whole line; a regular file takes it all unless the disk is full.
    ssize_t written = 0;
    do
        written = ::write(fd, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    const int error = errno;
    ::flock(fd, LOCK_UN);
    if (written < 0)
        throw EInOutError(WinFileError(error));
    if (static_cast<size_t>(written) != bytes.size())
        throw EInOutError(WinFileError(ENOSPC));
}

void TAppendFile::Close() noexcept {
    if (FHandle != -1)
        ::close(Descriptor(FHandle));
    FHandle = -1;
}
