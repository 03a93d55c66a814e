#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// A file opened read-only, shared with other readers and writers, and read in blocks. Reads
// are served from a read-ahead buffer, so a caller asking for small blocks costs one system
// call per buffer, not per block. The end is where reading brings nothing, whatever size the
// file reports (files of /proc and /sys, pipes, a file that grows while it is read).
// Opening never waits. Reading a pipe or other non-regular file waits for its writer in slices
// running the wait hook (Waits.h), for as long as the writer keeps it open; a FIFO that nobody
// has opened for writing yet is waited for the same way. A wait the hook gives up raises
// EInOutError with ERROR_OPERATION_ABORTED and loses nothing: the next read goes on. A wait
// in which nothing came for the stall bound raises EInOutError with ERROR_TIMEOUT.
// Failures raise EInOutError with the code in Windows numbering.
// How long a pipe's writer may send nothing before the read fails.
constexpr std::chrono::milliseconds FileStallBound{300000};
// The name Open takes on Windows for the process's standard input, which has no name of its own
// there when it is redirected (a pipe, a file given with <). No Windows file can bear it: '<'
// and '>' are not allowed in file names. Other systems open standard input as /dev/stdin.
constexpr char StandardInputFileName[] = "<standard input>";

// A read left running on a thread of its own (Windows: a pipe that cannot be peeked).
class TPendingRead;

class TUntypedFile {
public:
    TUntypedFile() = default;
    explicit TUntypedFile(std::chrono::milliseconds stallBound) : FStallBound(stallBound) {}
    TUntypedFile(const TUntypedFile&) = delete;
    TUntypedFile& operator=(const TUntypedFile&) = delete;
    ~TUntypedFile();

    void Open(const std::string& name);
    bool IsOpen() const noexcept { return FFd >= 0; }
    // The file's current length in bytes.
    int64_t Size();
    // Reads up to count bytes; returns how many came (0 only at the end).
    int32_t BlockRead(void* buffer, int32_t count);
    // True when there is nothing more to read.
    bool Eof();
    // Bytes read ahead: BlockRead serves this many without asking the system (and so without
    // waiting for a pipe's writer).
    size_t Buffered() const noexcept { return FBufferEnd - FBufferStart; }
    void Close() noexcept;

private:
    static constexpr size_t ReadAhead = size_t{64} * 1024;
    bool Refill();
    bool RefillWaiting();
    bool WriterGone();

    std::chrono::milliseconds FStallBound = FileStallBound;
    int FFd = -1;
    bool FRegular = true;
    bool FFifo = false;
    bool FSocket = false;
    std::unique_ptr<char[]> FBuffer;
    size_t FBufferStart = 0;
    size_t FBufferEnd = 0;
    std::shared_ptr<TPendingRead> FPendingRead;
};
