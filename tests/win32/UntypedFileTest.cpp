#include "platform/UntypedFile.h"
#include "platform/Exceptions.h"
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
    EXPECT_EQ(ReadAll(file, 1024), bytes);
    EXPECT_EQ(file.BlockRead(nullptr, 0), 0);
}

TEST(Win32UntypedFile, FailuresCarryTheSystemsCode) {
    TWinTempDir dir;
    TUntypedFile file;
    EXPECT_EQ(InOutCode([&] { file.Open(dir.Path("missing.prn")); }), 2);
    EXPECT_EQ(InOutCode([&] { file.Open(dir.Path("no folder\\a.prn")); }), 3);
    EXPECT_EQ(InOutCode([&] { file.Open(dir.Path()); }), 5);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(EInOutError(2).Message(), "File not found");
}

// Opened shared: a file another program is still writing can be sent, and the end test sees
// what was appended meanwhile.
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
    EXPECT_TRUE(file.Eof());
    ::WriteFile(writer, "second", 6, &written, nullptr);
    EXPECT_FALSE(file.Eof());
    EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "second");
    ::CloseHandle(writer);
}
