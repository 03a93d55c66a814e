#include "platform/UntypedFile.h"
#include "platform/Exceptions.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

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
    } cases[] = {
        {dir.Path("missing"), 2}, {"", 2}, {dir.Write("plain", "x") + "/x", 3}, {dir.Path(), 5}};
    for (const auto& c : cases) {
        try {
            file.Open(c.Name);
            ADD_FAILURE() << "opened " << c.Name;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.Name;
        }
    }
}

TEST(UntypedFile, ReadOnlyFileOpens) {
    TTempDir dir;
    const std::string path = dir.Write("ro", "data");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    TUntypedFile file;
    file.Open(path);
    EXPECT_EQ(ReadAll(file, 1024), "data");
}

} // namespace
