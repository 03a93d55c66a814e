#include "platform/UntypedFile.h"
#include "platform/Exceptions.h"
#include "support/WinTemp.h"

#include <gtest/gtest.h>

// What only Windows tells apart: a missing folder from a missing file. What every system
// shares is in tests/contract/UntypedFileContract.cpp.
TEST(Win32UntypedFile, AMissingFolderIsPathNotFound) {
    TWinTempDir dir;
    TUntypedFile file;
    try {
        file.Open(dir.Path("no folder\\a.prn"));
        ADD_FAILURE() << "opened";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 3);
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(EInOutError(2).Message(), "File not found");
}
