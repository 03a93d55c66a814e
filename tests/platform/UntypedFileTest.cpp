#include "platform/UntypedFile.h"
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "support/GiveUpHook.h"
#include "support/ReadAll.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"

#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// What only POSIX systems have: an empty name and runs of slashes, the files of /proc and /sys,
// a pipe named /dev/fd/N, a FIFO nobody ever opens for writing. What every system shares is
// in tests/contract/UntypedFileContract.cpp.
namespace {

TEST(UntypedFile, OpenFailuresOfPosixNamesCarryTheCode) {
    TTempDir dir;
    TUntypedFile file;
    const struct {
        std::string Name;
        int Code;
    } cases[] = {{"", 2},
                 // A name longer than PATH_MAX is refused whole, never cut to another file.
                 {dir.Write("plain", "x") + std::string(PATH_MAX, '/'), 3}};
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

// A pipe named as /dev/fd/N, as a shell's <(command) gives it, its writer already gone.
TEST(UntypedFile, PipeNamedByItsDescriptorIsReadToItsEnd) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "xyz", 3), 3);
    ::close(ends[1]);
    TUntypedFile piped;
    piped.Open("/dev/fd/" + std::to_string(ends[0]));
    EXPECT_EQ(ReadAll(piped, 1024), "xyz");
    ::close(ends[0]);
}

// A socket handed over as standard input (inetd, socat EXEC:) cannot be opened anew by its name:
// it is read through its descriptor, whose flags stay as they were.
TEST(UntypedFile, SocketNamedByItsDescriptorIsReadToItsEnd) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const std::string bytes = PatternBytes(200000);
    std::thread writer([&] {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::send(ends[1], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        ::shutdown(ends[1], SHUT_WR);
    });
    std::string read;
    try {
        TUntypedFile socket;
        socket.Open("/dev/fd/" + std::to_string(ends[0]));
        read = ReadAll(socket, 1024);
    } catch (const EInOutError& error) {
        ADD_FAILURE() << error.Message();
        ::shutdown(ends[0], SHUT_RDWR); // the writer stops
    }
    writer.join();
    EXPECT_TRUE(read == bytes) << read.size();
    EXPECT_EQ(::fcntl(ends[0], F_GETFL) & O_NONBLOCK, 0);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(UntypedFile, ReadOnlyFileOpens) {
    TTempDir dir;
    const std::string path = dir.Write("ro", "data");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    TUntypedFile file;
    file.Open(path);
    EXPECT_EQ(ReadAll(file, 1024), "data");
}

// A FIFO whose writer never comes: the read ends after the stall bound with a time-out.
TEST(UntypedFile, FifoWhoseWriterNeverComesEndsAtTheStallBound) {
    TTempDir dir;
    const std::string path = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    TUntypedFile file(std::chrono::milliseconds(50));
    file.Open(path);
    char buffer[8];
    TGiveUpHook hook(1000); // the test's own bound: ten seconds of slices
    try {
        file.BlockRead(buffer, 8);
        ADD_FAILURE() << "the read did not end";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_TIMEOUT);
    }
    EXPECT_GT(hook.Calls(), 0);
}

} // namespace
