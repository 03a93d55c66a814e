#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A file opened read-only, shared with other readers and writers, and read in blocks. Reads
// are served from a read-ahead buffer, so a caller asking for small blocks costs one system
// call per buffer, not per block; the end test still sees bytes appended while it reads.
// Failures raise EInOutError with the code in Windows numbering.
class TUntypedFile {
public:
    TUntypedFile() = default;
    TUntypedFile(const TUntypedFile&) = delete;
    TUntypedFile& operator=(const TUntypedFile&) = delete;
    ~TUntypedFile();

    void Open(const std::string& name);
    bool IsOpen() const noexcept { return FFd >= 0; }
    // The file's current length in bytes.
    int64_t Size();
    // Reads up to count bytes; returns how many came (0 only at the end).
    int32_t BlockRead(void* buffer, int32_t count);
    // True when the read position is at the file's current length.
    bool Eof();
    void Close() noexcept;

private:
    static constexpr size_t ReadAhead = size_t{64} * 1024;
    bool Refill();

    int FFd = -1;
    int64_t FPosition = 0; // bytes handed to the caller
    std::unique_ptr<char[]> FBuffer;
    size_t FBufferStart = 0;
    size_t FBufferEnd = 0;
};
