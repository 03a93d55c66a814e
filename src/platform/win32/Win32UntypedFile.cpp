#include "../ErrorCodes.h"
#include "../Exceptions.h"
#include "../UntypedFile.h"
#include "Win32Waits.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

// After our own headers: the Windows headers define macros with the names they declare.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The file is opened with the Windows API, read-only and shared with readers and writers
// (others may even delete or rename it meanwhile), and kept as a run-time library descriptor
// so the class keeps one shape on every platform. Reads go to ReadFile on its handle. A pipe
// is read as its bytes come, in slices running the wait hook; any other file or device is
// read with plain ReadFile.

// A pipe whose bytes cannot be counted before they are read: under Wine, PeekNamedPipe refuses
// a Unix pipe (standard input from a shell's pipeline) with ERROR_NOT_SUPPORTED, and ReadFile on
// it blocks until bytes come. A thread of its own reads one buffer at a time when asked, and the
// file waits for it in slices running the wait hook; a wait given up leaves the read running,
// and the next refill takes its bytes. The thread reads through a handle and into a buffer of
// its own and ends by itself once the file is closed (its read cancelled or ended by the
// writer), so closing never waits for it.
class TPendingRead {
public:
    TPendingRead(HANDLE pipe, size_t size) : FPipe(pipe), FBytes(size) {}
    TPendingRead(const TPendingRead&) = delete;
    TPendingRead& operator=(const TPendingRead&) = delete;
    ~TPendingRead() { ::CloseHandle(FPipe); }

    // Starts the thread on a duplicate of the pipe's handle; raises when it cannot.
    static std::shared_ptr<TPendingRead> Start(HANDLE pipe, size_t size) {
        HANDLE own = nullptr;
        if (!::DuplicateHandle(::GetCurrentProcess(), pipe, ::GetCurrentProcess(), &own, 0, FALSE,
                               DUPLICATE_SAME_ACCESS))
            throw EInOutError(static_cast<int>(::GetLastError()));
        auto read = std::make_shared<TPendingRead>(own, size);
        auto* owner = new std::shared_ptr<TPendingRead>(read);
        read->FThread = ::CreateThread(nullptr, 0, Run, owner, 0, nullptr);
        if (read->FThread == nullptr) {
            const auto error = static_cast<int>(::GetLastError());
            delete owner;
            throw EInOutError(error);
        }
        return read;
    }

    // Asks for a read unless one is running, and waits for it at most one slice: true when it
    // came, with its bytes in into (at most the size given) and got their count (0 at the end,
    // or the failure in error). Once the end came, every later call has it at once.
    bool Await(char* into, DWORD& got, DWORD& error) {
        std::unique_lock lock(FLock);
        if (!FAsked) {
            FAsked = true;
            FChanged.notify_all();
        }
        if (!FChanged.wait_for(lock, WaitSlice, [this] { return FCame; }))
            return false;
        std::memcpy(into, FBytes.data(), FGot);
        got = FGot;
        error = FError;
        if (FGot > 0)
            FAsked = FCame = false;
        return true;
    }

    // Lets the thread end: a read it waits in is cancelled where the system can.
    void Stop() noexcept {
        {
            const std::lock_guard lock(FLock);
            FStopping = true;
            FChanged.notify_all();
        }
        ::CancelSynchronousIo(FThread);
        ::CloseHandle(FThread);
    }

private:
    static DWORD WINAPI Run(void* parameter) {
        const std::unique_ptr<std::shared_ptr<TPendingRead>> owner(
            static_cast<std::shared_ptr<TPendingRead>*>(parameter));
        (*owner)->Serve();
        return 0;
    }

    void Serve() {
        for (;;) {
            {
                std::unique_lock lock(FLock);
                FChanged.wait(lock, [this] { return (FAsked && !FCame) || FStopping; });
                if (FStopping)
                    return;
            }
            DWORD got = 0;
            const BOOL read =
                ::ReadFile(FPipe, FBytes.data(), static_cast<DWORD>(FBytes.size()), &got, nullptr);
            const DWORD error = read ? 0 : ::GetLastError();
            const std::lock_guard lock(FLock);
            FGot = got;
            FError = error;
            FCame = true;
            FChanged.notify_all();
            if (got == 0)
                return; // the end, or a failure: nothing more will come
        }
    }

    HANDLE FPipe;
    HANDLE FThread = nullptr;
    std::vector<char> FBytes;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FAsked = false;
    bool FCame = false;
    bool FStopping = false;
    DWORD FGot = 0;
    DWORD FError = 0;
};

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

// Whether the pipe tells what it holds before it is read.
bool CanBePeeked(HANDLE pipe) {
    DWORD available = 0;
    return ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) ||
           ::GetLastError() != ERROR_NOT_SUPPORTED;
}

// Waits for the reader thread's next read, in slices running the wait hook, until the deadline.
bool RefillFromThread(TPendingRead& read, char* buffer, size_t& end, ULONGLONG deadline) {
    for (;;) {
        DWORD got = 0;
        DWORD error = 0;
        if (read.Await(buffer, got, error)) {
            if (got == 0 && error != 0 && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
                throw EInOutError(static_cast<int>(error));
            end = got;
            return got > 0;
        }
        if (::GetTickCount64() >= deadline)
            throw EInOutError(ERROR_TIMEOUT);
        if (RunWaitHook() == TWaitVerdict::Abandon)
            throw EInOutError(ERROR_OPERATION_ABORTED);
    }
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

// Reads what the pipe holds, waiting for its writer in slices without blocking in ReadFile
// (or blocking on the reader's thread only, for a pipe that cannot be peeked).
bool TUntypedFile::RefillWaiting() {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(FStallBound.count());
    if (!FPendingRead && !CanBePeeked(HandleOf(FFd)))
        FPendingRead = TPendingRead::Start(HandleOf(FFd), ReadAhead);
    if (FPendingRead)
        return RefillFromThread(*FPendingRead, FBuffer.get(), FBufferEnd, deadline);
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
    if (FPendingRead) {
        FPendingRead->Stop();
        FPendingRead.reset();
    }
    if (FFd >= 0)
        ::_close(FFd); // closes the handle too
    FFd = -1;
}
