#pragma once

#include <cstdint>
#include <string>

// Where the bytes of a print job go. A caller whose Open gave true calls Close before it frees
// the destination; freeing alone does not close.
class TPrinterObj {
public:
    virtual ~TPrinterObj() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Offers count bytes; done is how many the destination took, possibly fewer, possibly 0.
    virtual void Write(const void* buffer, int32_t count, int32_t& done) = 0;
};

// The whole text in one Write; bytes the destination does not take are dropped silently.
void WriteString(TPrinterObj& destination, const std::string& text);
