#include "contract/Stages.h"
#include "platform/AppendFile.h"
#include "platform/UntypedFile.h"
#include "support/ReadAll.h"

#include <gtest/gtest.h>

// What the append file promises on every system (platform/AppendFile.h): the shared journal of
// several programs.
namespace {

std::string Contents(const std::string& path) {
    TUntypedFile file;
    file.Open(path);
    return ReadAll(file, 1024);
}

// Two writers of one file, as two programs writing one journal: each line goes under the
// file's lock to its end as it is then, after what was there before and what the other wrote.
TEST(AppendFileContract, LinesOfEveryWriterGoToTheEndOfTheFile) {
    const auto stage = MakeFileStage();
    const std::string kept = stage->Write("journal", "kept\n");
    TAppendFile first;
    TAppendFile second;
    first.Open(kept);
    second.Open(kept);
    first.Append("one\n");
    second.Append("two\n");
    first.Append("three\n");
    EXPECT_EQ(Contents(kept), "kept\none\ntwo\nthree\n");

    const std::string created = stage->Path("new-journal");
    TAppendFile fresh;
    fresh.Open(created);
    fresh.Append("first line\n");
    fresh.Close();
    EXPECT_EQ(Contents(created), "first line\n");
}

} // namespace
