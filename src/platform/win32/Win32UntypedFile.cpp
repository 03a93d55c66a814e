#include "../ErrorCodes.h"
#include "../Exceptions.h"
#include "../UntypedFile.h"
#include "Win32Waits.h"

#include <algorithm>
#include <cstring>

// After our own headers: the Windows headers define macros with the names they declare.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The file is opened with the Windows API, read-only and shared with readers and writers
// (others may even delete or rename it meanwhile), and kept as a run-time library descriptor
// so the class keeps one shape on every platform. Reads go to ReadFile on its handle. A pipe
// is read as its bytes come, in slices running the wait hook; any other file or device is
// read with plain ReadFile.
namespace {

HANDLE HandleOf(int descriptor) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

[[noreturn]] void RaiseLastError() {
    throw EInOutError(static_cast<int>(::GetLastError()));
}

HANDLE OpenNamed(const std::string& name) {
    // A name the system would cut (at a NUL byte) or refuse as too long is an invalid name,
    // never another file.
    if (name.find('\0') != std::string::npos || name.size() >= MAX_PATH)
        throw EInOutError(ERROR_PATH_NOT_FOUND);
    const HANDLE handle = ::CreateFileA(
        name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        RaiseLastError();
    return handle;
}

// Standard input as a handle of the file's own, so that closing the file leaves the process's
// handle open. What it is decides how it is read, as for a named file: a pipe in slices, a disk
// file given with < and the console with plain ReadFile (a line at a time; Ctrl-Z ends it).
HANDLE DuplicateStandardInput() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE)
        RaiseLastError();
    // A process started without standard input (detached, or from a window) has none.
    if (input == nullptr)
        throw EInOutError(ERROR_INVALID_HANDLE);
    HANDLE own = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), input, ::GetCurrentProcess(), &own, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        RaiseLastError();
    return own;
}

} // namespace

TUntypedFile::~TUntypedFile() {
    Close();
}

void TUntypedFile::Open(const std::string& name) {
    Close();
    const HANDLE handle =
        name == StandardInputFileName ? DuplicateStandardInput() : OpenNamed(name);
    const DWORD type = ::GetFileType(handle);
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (descriptor < 0) {
        ::CloseHandle(handle);
        throw EInOutError(ERROR_TOO_MANY_OPEN_FILES);
    }
    FFd = descriptor;
    FRegular = type != FILE_TYPE_PIPE;
    FFifo = type == FILE_TYPE_PIPE;
    FBufferStart = FBufferEnd = 0;
    if (!FBuffer)
        FBuffer = std::make_unique<char[]>(ReadAhead);
}

int64_t TUntypedFile::Size() {
    // Only a disk file has a length; a pipe or the console has none to tell, and counts as
    // empty, as a FIFO does on other systems.
    if (::GetFileType(HandleOf(FFd)) != FILE_TYPE_DISK)
        return 0;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(HandleOf(FFd), &size))
        RaiseLastError();
    return size.QuadPart;
}

bool TUntypedFile::Refill() {
    FBufferStart = FBufferEnd = 0;
    if (!FRegular)
        return RefillWaiting();
    DWORD got = 0;
    if (!::ReadFile(HandleOf(FFd), FBuffer.get(), static_cast<DWORD>(ReadAhead), &got, nullptr) &&
        ::GetLastError() != ERROR_HANDLE_EOF)
        RaiseLastError();
    FBufferEnd = got;
    return got > 0;
}

// A pipe has ended when its writer closed it and nothing is left to read.
bool TUntypedFile::WriterGone() {
    DWORD available = 0;
    if (::PeekNamedPipe(HandleOf(FFd), nullptr, 0, nullptr, &available, nullptr))
        return false;
    if (::GetLastError() == ERROR_BROKEN_PIPE)
        return true;
    RaiseLastError();
}

// Reads what the pipe holds, waiting for its writer in slices without blocking in ReadFile.
bool TUntypedFile::RefillWaiting() {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(FStallBound.count());
    for (;;) {
        DWORD available = 0;
        if (WriterGone())
            return false;
        ::PeekNamedPipe(HandleOf(FFd), nullptr, 0, nullptr, &available, nullptr);
        if (available > 0) {
            DWORD got = 0;
            const DWORD want = std::min(available, static_cast<DWORD>(ReadAhead));
            if (!::ReadFile(HandleOf(FFd), FBuffer.get(), want, &got, nullptr)) {
                if (::GetLastError() == ERROR_BROKEN_PIPE)
                    return false;
                RaiseLastError();
            }
            FBufferEnd = got;
            return got > 0;
        }
        if (::GetTickCount64() >= deadline)
            throw EInOutError(ERROR_TIMEOUT);
        ::Sleep(static_cast<DWORD>(WaitSlice.count()));
        if (RunWaitHook() == TWaitVerdict::Abandon)
            throw EInOutError(ERROR_OPERATION_ABORTED);
    }
}

void TUntypedFile::Close() noexcept {
    if (FFd >= 0)
        ::_close(FFd); // closes the handle too
    FFd = -1;
}
