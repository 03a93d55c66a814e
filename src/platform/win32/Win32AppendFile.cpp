#include "../AppendFile.h"
#include "../ErrorCodes.h"
#include "../Exceptions.h"
#include "../Waits.h"

#include <thread>

// After our own headers: the Windows headers define macros with the names they declare.
#include <windows.h>

namespace {

HANDLE Native(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

[[noreturn]] void RaiseLastError() {
    throw EInOutError(static_cast<int>(::GetLastError()));
}

void LockExclusive(HANDLE file, std::chrono::milliseconds limit) {
    const TWaitBound bound = TWaitBound::After(limit);
    for (;;) {
        OVERLAPPED whole{};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                         MAXDWORD, &whole))
            return;
        if (::GetLastError() != ERROR_LOCK_VIOLATION)
            RaiseLastError();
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
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file as it
    // is then. LockFileEx asks for a handle with GENERIC_READ or GENERIC_WRITE access; of the
    // two only GENERIC_READ leaves the writes appending (Wine locks without either, Windows
    // need not).
    const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        RaiseLastError();
    FHandle = reinterpret_cast<intptr_t>(file);
}

void TAppendFile::Append(const std::string& bytes, std::chrono::milliseconds lockBound) {
    const HANDLE file = Native(FHandle);
    LockExclusive(file, lockBound);
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const DWORD error = ::GetLastError();
    OVERLAPPED whole{};
    ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    if (!ok)
        throw EInOutError(static_cast<int>(error));
    if (written != bytes.size())
        throw EInOutError(ERROR_DISK_FULL);
}

void TAppendFile::Close() noexcept {
    if (FHandle != -1)
        ::CloseHandle(Native(FHandle));
    FHandle = -1;
}
