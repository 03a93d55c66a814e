#include "platform/UntypedFile.h"
#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "support/WinTemp.h"

#include <functional>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

int InOutCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

std::string ReadAll(TUntypedFile& file, int32_t block) {
    std::string bytes;
    std::string buffer(static_cast<size_t>(block), '\0');
    while (!file.Eof())
        bytes.append(buffer.data(), static_cast<size_t>(file.BlockRead(buffer.data(), block)));
    return bytes;
}

} // namespace

TEST(Win32UntypedFile, BlocksReadBackTheFileUnchanged) {
    TWinTempDir dir;
    const std::string bytes = PatternBytes(200000);
    TUntypedFile file;
    file.Open(dir.Write("a.prn", bytes));
    EXPECT_EQ(file.Size(), 200000);
    EXPECT_FALSE(file.Eof());
    EXPECT_EQ(ReadAll(file, 1024), bytes);
    EXPECT_EQ(file.BlockRead(nullptr, 0), 0);
}

TEST(Win32UntypedFile, FailuresCarryTheSystemsCode) {
    TWinTempDir dir;
    TUntypedFile file;
    EXPECT_EQ(InOutCode([&] { file.Open(dir.Path("missing.prn")); }), 2);
    EXPECT_EQ(InOutCode([&] { file.Open(dir.Path("no folder\\a.prn")); }), 3);
    EXPECT_EQ(InOutCode([&] { file.Open(dir.Path()); }), 5);
    EXPECT_EQ(InOutCode([&] { file.Open(std::string(300, 'a')); }), 3);
    EXPECT_EQ(InOutCode([&] { file.Open(dir.Path("a.prn") + std::string(1, '\0') + "x"); }), 3);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(EInOutError(2).Message(), "File not found");
}

// Opened shared: a file another program is still writing can be sent, and the end is where
// reading brings nothing, so the end test sees what was appended meanwhile.
TEST(Win32UntypedFile, AFileOpenForWritingElsewhereIsReadToItsCurrentEnd) {
    TWinTempDir dir;
    const std::string path = dir.Path("growing.prn");
    const HANDLE writer = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(writer, "first ", 6, &written, nullptr);
    TUntypedFile file;
    file.Open(path);
    char buffer[64];
    EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 6);
    ::WriteFile(writer, "second", 6, &written, nullptr);
    EXPECT_FALSE(file.Eof());
    EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "second");
    EXPECT_TRUE(file.Eof());
    ::CloseHandle(writer);
}

// A pipe is read as its bytes come; a wait for its writer runs the hook, which may give it up
// without losing anything, and the pipe ends when its writer has gone.
TEST(Win32UntypedFile, APipeIsReadAsItsWriterWritesAndEndsWhenItLeaves) {
    const char* name = "\\\\.\\pipe\\kestrolyn-untyped-file";
    const HANDLE writer =
        ::CreateNamedPipeA(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 65536, 65536, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    TUntypedFile file;
    file.Open(name);
    int calls = 0;
    TScopedWaitHook hook(
        [&] { return ++calls < 3 ? TWaitVerdict::Continue : TWaitVerdict::Abandon; });
    char buffer[16];
    EXPECT_EQ(InOutCode([&] { file.BlockRead(buffer, sizeof buffer); }), 995);
    EXPECT_EQ(calls, 3);
    DWORD written = 0;
    ::WriteFile(writer, "abc", 3, &written, nullptr);
    EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 3);
    ::CloseHandle(writer);
    EXPECT_TRUE(file.Eof());
}
