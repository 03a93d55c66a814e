#include "platform/ErrorCodes.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/posix/ErrnoMapping.h"
#include "support/TestBytes.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

namespace {

TEST(ErrorText, SocketErrnosGetWinsockNumbers) {
    EXPECT_EQ(WinSocketError(ECONNREFUSED), 10061);
    EXPECT_EQ(WinSocketError(ECONNRESET), 10054);
    EXPECT_EQ(WinSocketError(EPIPE), 10054);
    EXPECT_EQ(WinSocketError(ETIMEDOUT), 10060);
    EXPECT_EQ(WinSocketError(ENETUNREACH), 10051);
    EXPECT_EQ(WinSocketError(EHOSTUNREACH), 10065);
    EXPECT_EQ(WinSocketError(EADDRNOTAVAIL), 10049);
}

TEST(ErrorText, FileErrnosGetWin32Numbers) {
    EXPECT_EQ(WinFileError(ENOENT), 2);
    EXPECT_EQ(WinFileError(ENOTDIR), 3);
    EXPECT_EQ(WinFileError(EMFILE), 4);
    EXPECT_EQ(WinFileError(EACCES), 5);
    EXPECT_EQ(WinFileError(EPERM), 5);
}

TEST(ErrorText, TextIsThePlatformsWordingTrimmed) {
    EXPECT_EQ(SysErrorMessage(10061), "Connection refused");
    EXPECT_EQ(SysErrorMessage(2), "No such file or directory");
    EXPECT_EQ(SysErrorMessage(5), "Permission denied");
    EXPECT_EQ(SysErrorMessage(0), "");
    EXPECT_EQ(SysErrorMessage(424242), "");
    // An errno without a Windows number still keeps its own text.
    EXPECT_EQ(SysErrorMessage(WinFileError(EDOM)), "Numerical argument out of domain");
}

TEST(ErrorText, InOutErrorMessagesFollowTheCode) {
    EXPECT_EQ(EInOutError(2).Message(), "File not found");
    EXPECT_EQ(EInOutError(3).Message(), "Invalid filename");
    EXPECT_EQ(EInOutError(4).Message(), "Too many open files");
    EXPECT_EQ(EInOutError(5).Message(), "File access denied");
    EXPECT_EQ(EInOutError(32).Message(), "I/O error 32");
    EXPECT_EQ(EInOutError(32).ErrorCode(), 32);
}

TEST(ErrorText, FullStopFollowsOnlyCharactersSortingAfterIt) {
    const struct {
        const char* Message;
        const char* Shown;
    } cases[] = {
        {"File not found", "File not found."},
        {"Error Open 5 127.0.0.1. Connection refused (10061)",
         "Error Open 5 127.0.0.1. Connection refused (10061)"}, // ")" sorts before "."
        {"ends in a stop.", "ends in a stop."},
        {"ends in a comma,", "ends in a comma,"},
        {"ends in a blank ", "ends in a blank "},
        {"I/O error 9", "I/O error 9."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithFullStop(c.Message), c.Shown) << c.Message;
    EXPECT_EQ(WithFullStop("bytes \xe9"), "bytes \xe9."); // above 7F sorts after the stop
}

TEST(ErrorText, UpperCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(UpperCaseAscii("-close \xe9z"), "-CLOSE \xe9Z");
}

// README explains every number the program can give: each code of the numbering, in a row of
// one of its tables (alone or among others).
TEST(ErrorText, ReadmeExplainsEveryNumber) {
    const std::string header = ReadWholeFile(KESTROLYN_SOURCE_DIR "/src/platform/ErrorCodes.h");
    const std::string readme = ReadWholeFile(KESTROLYN_SOURCE_DIR "/README.md");
    std::set<std::string> explained;
    const std::regex row(R"(\n\| ([0-9, ]+) \|)");
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), row);
         it != std::sregex_iterator(); ++it) {
        std::stringstream numbers((*it)[1].str());
        for (std::string number; std::getline(numbers >> std::ws, number, ',');)
            explained.insert(number.substr(0, number.find(' ')));
    }
    const std::regex code(R"(\n    ([A-Z_]+) = ([0-9]+),)");
    size_t codes = 0;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), code);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[1].str() == "WSABASEERR")
            continue; // no error, the first of the socket numbers
        ++codes;
        EXPECT_TRUE(explained.count((*it)[2].str())) << (*it)[1].str() << " " << (*it)[2].str();
    }
    EXPECT_GT(codes, 60u);
}

} // namespace
