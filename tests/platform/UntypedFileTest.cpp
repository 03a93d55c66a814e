#include "platform/UntypedFile.h"
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/Waits.h"
#include "support/GiveUpHook.h"
#include "support/TempDir.h"

#include <climits>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ReadAll(TUntypedFile& file, int32_t block) {
    std::string out;
    std::string buffer(static_cast<size_t>(block), '\0');
    while (!file.Eof())
        out.append(buffer.data(), static_cast<size_t>(file.BlockRead(buffer.data(), block)));
    return out;
}

TEST(UntypedFile, ReadsEveryByteInBlocksAcrossReadAheadBoundaries) {
    TTempDir dir;
    for (size_t size : {size_t{0}, size_t{1}, size_t{1024}, size_t{65536}, size_t{200001}}) {
        const std::string bytes = PatternBytes(size);
        TUntypedFile file;
        file.Open(dir.Write("f", bytes));
        EXPECT_EQ(file.Size(), static_cast<int64_t>(size));
        EXPECT_EQ(ReadAll(file, 1024), bytes) << size;
    }
}

TEST(UntypedFile, EndTestSeesBytesAppendedWhileReading) {
    TTempDir dir;
    const std::string path = dir.Write("grow", "abc");
    TUntypedFile file;
    file.Open(path);
    char buffer[8];
    EXPECT_EQ(file.BlockRead(buffer, 8), 3);
    EXPECT_TRUE(file.Eof());
    std::ofstream(path, std::ios::app) << "de";
    EXPECT_FALSE(file.Eof());
    EXPECT_EQ(file.BlockRead(buffer, 8), 2);
    EXPECT_TRUE(file.Eof());
}

TEST(UntypedFile, OpenFailuresCarryTheCode) {
    TTempDir dir;
    TUntypedFile file;
    const struct {
        std::string Name;
        int Code;
    } cases[] = {{dir.Path("missing"), 2},
                 {"", 2},
                 {dir.Write("plain", "x") + "/x", 3},
                 {dir.Path(), 5},
                 // Names the system cannot take whole are refused, never cut to another file.
                 {dir.Path("plain") + std::string(1, '\0') + "tail", 3},
                 {dir.Path(std::string(NAME_MAX + 1, 'n')), 3},
                 {dir.Path("plain") + std::string(PATH_MAX, '/'), 3}};
    for (const auto& c : cases) {
        try {
            file.Open(c.Name);
            ADD_FAILURE() << "opened " << c.Name;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.Name;
        }
    }
}

void ExpectReadExactly(const std::string& path) {
    const std::string expected = ReadWholeFile(path);
    ASSERT_FALSE(expected.empty()) << path;
    TUntypedFile file;
    file.Open(path);
    EXPECT_NE(file.Size(), static_cast<int64_t>(expected.size())) << path;
    EXPECT_EQ(ReadAll(file, 1024), expected) << path;
    char buffer[8];
    EXPECT_EQ(file.BlockRead(buffer, 8), 0) << path;
}

TEST(UntypedFile, EndIsWhereReadingBringsNothingWhateverTheSizeSays) {
    // procfs reports 0 for its content; sysfs reports a page for a few bytes.
    ExpectReadExactly("/proc/version");
    const std::string sysfs = "/sys/devices/system/cpu/online";
    if (::access(sysfs.c_str(), R_OK) != 0)
        GTEST_SKIP() << sysfs << " cannot be read here, so the sysfs case is not tried";
    ExpectReadExactly(sysfs);
}

TEST(UntypedFile, FifoWithoutWriterOpensAtOnceAndIsWaitedForWithTheHook) {
    TTempDir dir;
    const std::string path = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    TUntypedFile file;
    file.Open(path);
    char buffer[8];
    {
        TGiveUpHook hook(3);
        try {
            file.BlockRead(buffer, 8);
            ADD_FAILURE() << "read with no writer";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), ERROR_OPERATION_ABORTED);
        }
        EXPECT_EQ(hook.Calls(), 3);
    }
    // A writer comes after the wait was given up: nothing of it is lost.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "abc", 3), 3);
    ::close(writer);
    EXPECT_EQ(file.BlockRead(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_TRUE(file.Eof());
}

TEST(UntypedFile, PipesAreReadUntilTheirWriterIsDone) {
    const std::string bytes = PatternBytes(200001);
    TTempDir dir;
    const std::string path = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    TUntypedFile file;
    file.Open(path);
    std::thread writer([&] {
        std::ofstream(path, std::ios::binary) << bytes; // waits for the reader, then writes
    });
    EXPECT_EQ(ReadAll(file, 1024), bytes);
    writer.join();

    // A pipe named as /dev/fd/N, as a shell's <(command) gives it, its writer already gone.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "xyz", 3), 3);
    ::close(ends[1]);
    TUntypedFile piped;
    piped.Open("/dev/fd/" + std::to_string(ends[0]));
    EXPECT_EQ(ReadAll(piped, 1024), "xyz");
    ::close(ends[0]);
}

TEST(UntypedFile, ReadOnlyFileOpens) {
    TTempDir dir;
    const std::string path = dir.Write("ro", "data");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    TUntypedFile file;
    file.Open(path);
    EXPECT_EQ(ReadAll(file, 1024), "data");
}

// A pipe's writer that stops sending, or never comes: the read ends after the stall bound
// with a time-out, not never; what came before is kept.
TEST(UntypedFile, PipeWhoseWriterStallsEndsAtTheStallBound) {
    TTempDir dir;
    const std::string path = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    for (const bool writerCame : {true, false}) {
        TUntypedFile file(std::chrono::milliseconds(50));
        file.Open(path);
        int writer = -1;
        char buffer[8];
        if (writerCame) {
            writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::write(writer, "abc", 3), 3);
            EXPECT_EQ(file.BlockRead(buffer, 8), 3);
        }
        TGiveUpHook hook(1000); // the test's own bound: ten seconds of slices
        try {
            file.BlockRead(buffer, 8);
            ADD_FAILURE() << "the read did not end";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), ERROR_TIMEOUT) << writerCame;
        }
        EXPECT_GT(hook.Calls(), 0);
        if (writer >= 0)
            ::close(writer);
    }
}

} // namespace
