#include "../ErrorCodes.h"
#include "../Exceptions.h"
#include "../UntypedFile.h"

#include <algorithm>
#include <cstring>

// After our own headers: the Windows headers define macros with the names they declare.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The file is opened with the Windows API, read-only and shared with readers and writers
// (others may even delete or rename it meanwhile), and kept as a run-time library descriptor
// so the class keeps one shape on every platform. Reads go to ReadFile on its handle.
namespace {

HANDLE HandleOf(int descriptor) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

[[noreturn]] void RaiseLastError() {
    throw EInOutError(static_cast<int>(::GetLastError()));
}

} // namespace

TUntypedFile::~TUntypedFile() {
    Close();
}

void TUntypedFile::Open(const std::string& name) {
    Close();
    const HANDLE handle = ::CreateFileA(
        name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        RaiseLastError();
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (descriptor < 0) {
        ::CloseHandle(handle);
        throw EInOutError(ERROR_TOO_MANY_OPEN_FILES);
    }
    FFd = descriptor;
    FPosition = 0;
    FBufferStart = FBufferEnd = 0;
    if (!FBuffer)
        FBuffer = std::make_unique<char[]>(ReadAhead);
}

int64_t TUntypedFile::Size() {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(HandleOf(FFd), &size))
        RaiseLastError();
    return size.QuadPart;
}

bool TUntypedFile::Refill() {
    DWORD got = 0;
    if (!::ReadFile(HandleOf(FFd), FBuffer.get(), static_cast<DWORD>(ReadAhead), &got, nullptr) &&
        ::GetLastError() != ERROR_HANDLE_EOF)
        RaiseLastError();
    FBufferStart = 0;
    FBufferEnd = got;
    return got > 0;
}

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
        ::_close(FFd); // closes the handle too
    FFd = -1;
}
