#include "platform/UntypedFile.h"
#include "support/ReadAll.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

// Standard input as a Unix pipe under Wine, which PeekNamedPipe refuses: tests/win32/
// unix-pipe-input.sh runs this program with a shell's pipe as its standard input, and names
// the file of the same bytes in KESTROLYN_PIPE_EXPECTED.
TEST(Win32UnixPipe, StandardInputIsReadWholeAndItsEndStaysTheEnd) {
    const char* expectedName = std::getenv("KESTROLYN_PIPE_EXPECTED");
    ASSERT_NE(expectedName, nullptr) << "run through tests/win32/unix-pipe-input.sh";
    std::ifstream expectedFile(expectedName, std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(expectedFile), {}};
    ASSERT_FALSE(expected.empty());
    TUntypedFile file;
    file.Open(StandardInputFileName);
    EXPECT_TRUE(ReadAll(file, 1024) == expected);
    // Asked again, the end answers at once.
    EXPECT_TRUE(file.Eof());
    EXPECT_TRUE(file.Eof());
    char scratch[16];
    EXPECT_EQ(file.BlockRead(scratch, sizeof scratch), 0);
}
