#include "platform/AppendFile.h"
#include "support/WinTemp.h"

#include <gtest/gtest.h>
#include <windows.h>

// The journal's handle carries the access LockFileEx asks for (GENERIC_READ or GENERIC_WRITE).
// Wine grants the lock on a handle with FILE_APPEND_DATA alone, so the access is seen here the
// way Windows shows it to another program: a handle that may read the file refuses an open
// that does not share reading. How the lines land is in tests/contract/AppendFileContract.cpp.
TEST(Win32AppendFile, TheHandleMayReadSoThatTheLockIsAllowed) {
    const TWinTempDir dir;
    const std::string path = dir.Write("journal", "");
    TAppendFile journal;
    journal.Open(path);
    const HANDLE other = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    if (other != INVALID_HANDLE_VALUE)
        ::CloseHandle(other);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    journal.Append("line\n");
}
