#include "UntypedFile.h"

#include "ErrorCodes.h"
#include "Exceptions.h"

#include <algorithm>
#include <cstring>

// The read-ahead buffer is the same on every system; only Open, Refill and Close are each
// system's own (posix/ and win32/).

int32_t TUntypedFile::BlockRead(void* buffer, int32_t count) {
    if (FFd < 0)
        throw EInOutError(ERROR_INVALID_HANDLE);
    if (count <= 0)
        return 0;
    if (FBufferStart == FBufferEnd && !Refill())
        return 0;
    const size_t n = std::min(static_cast<size_t>(count), FBufferEnd - FBufferStart);
    std::memcpy(buffer, FBuffer.get() + FBufferStart, n);
    FBufferStart += n;
    return static_cast<int32_t>(n);
}

bool TUntypedFile::Eof() {
    if (FFd < 0)
        throw EInOutError(ERROR_INVALID_HANDLE);
    if (FBufferStart < FBufferEnd)
        return false;
    return !Refill();
}
