#include "contract/Stages.h"
#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/UntypedFile.h"
#include "support/GiveUpHook.h"
#include "support/ReadAll.h"
#include "support/TestBytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

// What the untyped file promises on every system (platform/UntypedFile.h).
namespace {

int InOutCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

TEST(UntypedFileContract, ReadsEveryByteInBlocksAcrossReadAheadBoundaries) {
    const auto stage = MakeFileStage();
    for (const size_t size : {size_t{0}, size_t{1}, size_t{1024}, size_t{65536}, size_t{200001}}) {
        SCOPED_TRACE(size);
        const std::string bytes = PatternBytes(size);
        TUntypedFile file;
        file.Open(stage->Write("f" + std::to_string(size), bytes));
        EXPECT_EQ(file.Size(), static_cast<int64_t>(size));
        EXPECT_EQ(file.Eof(), size == 0);
        EXPECT_EQ(ReadAll(file, 1024), bytes);
        EXPECT_EQ(file.BlockRead(nullptr, 0), 0);
    }
}

// Names the system cannot take whole are refused, never cut to another file.
TEST(UntypedFileContract, OpenFailuresCarryTheSystemsCode) {
    const auto stage = MakeFileStage();
    const std::string plain = stage->Write("plain", "x");
    const struct {
        const char* What;
        std::string Name;
        int Code;
    } cases[] = {
        {"missing", stage->Path("missing"), ERROR_FILE_NOT_FOUND},
        {"below a regular file", plain + "/x", ERROR_PATH_NOT_FOUND},
        {"a folder", stage->Path(), ERROR_ACCESS_DENIED},
        {"a zero byte inside", plain + std::string(1, '\0') + "tail", ERROR_PATH_NOT_FOUND},
        {"overlong", stage->OverlongName(), ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        TUntypedFile file;
        EXPECT_EQ(InOutCode([&] { file.Open(c.Name); }), c.Code) << c.What;
        EXPECT_FALSE(file.IsOpen()) << c.What;
    }
}

// Opened shared: a file another program is still writing can be sent, and the end is where
// reading brings nothing, so the end test sees what was appended meanwhile.
TEST(UntypedFileContract, AFileOpenForWritingElsewhereIsReadToItsCurrentEnd) {
    const auto stage = MakeFileStage();
    const std::string path = stage->Write("growing", "");
    const auto writer = stage->OpenForWriting(path);
    writer->Write("first ");
    TUntypedFile file;
    file.Open(path);
    char buffer[64];
    EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 6);
    EXPECT_TRUE(file.Eof());
    writer->Write("second");
    EXPECT_FALSE(file.Eof());
    EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "second");
    EXPECT_TRUE(file.Eof());
    writer->Close();
}

// A pipe is read as its bytes come; a wait for its writer runs the hook, which may give it up
// without losing anything, and the pipe ends when its writer has gone.
TEST(UntypedFileContract, APipeIsWaitedForWithTheHookAndEndsWhenItsWriterLeaves) {
    const auto stage = MakeFileStage();
    auto [name, writer] = stage->MakePipe();
    TUntypedFile file;
    file.Open(name); // never waits, even for a pipe nobody writes yet
    char buffer[16];
    {
        TGiveUpHook hook(3);
        EXPECT_EQ(InOutCode([&] { file.BlockRead(buffer, sizeof buffer); }),
                  ERROR_OPERATION_ABORTED);
        EXPECT_EQ(hook.Calls(), 3);
    }
    writer->Write("abc");
    EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    writer->Close();
    EXPECT_TRUE(file.Eof());
}

// A writer that sends a job in pieces, more than the pipe holds, pausing between them: every
// piece is read, and only the writer's leaving ends the file.
TEST(UntypedFileContract, APipeWrittenInPiecesIsReadWhole) {
    const auto stage = MakeFileStage();
    auto [name, writer] = stage->MakePipe();
    const std::string bytes = PatternBytes(200001);
    TUntypedFile file;
    file.Open(name);
    std::thread writing([&bytes, &writer = writer] {
        for (size_t at = 0; at < bytes.size(); at += 30000)
            writer->Write(bytes.substr(at, 30000));
        writer->Close();
    });
    const std::string read = ReadAll(file, 1024);
    writing.join();
    EXPECT_EQ(read.size(), bytes.size());
    EXPECT_TRUE(read == bytes);
}

// A pipe's writer that stops sending: the read ends after the stall bound with a time-out,
// not never; what came before is kept.
TEST(UntypedFileContract, APipeWhoseWriterStallsEndsAtTheStallBound) {
    const auto stage = MakeFileStage();
    auto [name, writer] = stage->MakePipe();
    TUntypedFile file(std::chrono::milliseconds(50));
    file.Open(name);
    writer->Write("abc");
    char buffer[8];
    EXPECT_EQ(file.BlockRead(buffer, sizeof buffer), 3);
    TGiveUpHook hook(1000); // the test's own bound: ten seconds of slices
    EXPECT_EQ(InOutCode([&] { file.BlockRead(buffer, sizeof buffer); }), ERROR_TIMEOUT);
    EXPECT_GT(hook.Calls(), 0);
    writer->Close();
}

} // namespace
