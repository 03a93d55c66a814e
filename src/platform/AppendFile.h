#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// How long an append waits for another program's lock on the file before it fails.
constexpr std::chrono::milliseconds AppendLockBound{10000};

// A file that lines are added to at its end, also by several programs at once: each line goes
// in one write at the end of the file as it is at that moment, under an exclusive lock on the
// whole file, so lines of concurrent writers never interleave or overwrite each other, also
// where one write alone would not be atomic (network file systems, long lines). The lock is
// waited for in slices running the wait hook (Waits.h), at most the bound. A line goes in whole
// or not at all: what a full disk took of it is cut off again, and a line is never glued to a
// torn one an earlier program left (the file not ending in a line end gets one first). Failures
// raise EInOutError with the code in Windows numbering (ERROR_TIMEOUT for the lock).
class TAppendFile {
public:
    TAppendFile() = default;
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;
    ~TAppendFile();

    // Opens the file for appending, creating it when it does not exist. On POSIX systems a
    // symbolic link (also a dangling one) and anything but a regular file (a FIFO, a device, a
    // folder) are refused at once, without waiting: the user names the file itself.
    void Open(const std::string& name);
    bool IsOpen() const noexcept { return FHandle != -1; }
    // Appends the bytes as they are; a line brings its own line end.
    void Append(const std::string& bytes, std::chrono::milliseconds lockBound = AppendLockBound);
    void Close() noexcept;

private:
    intptr_t FHandle = -1; // the descriptor, or the Windows handle
};
