/*
 * Checks the layer's text for an error code against the system's raw message, for known and
 * unknown codes.
 */
#include "platform/ErrorCodes.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

// The texts come from the system's message table; the layer only trims them.
TEST(ErrorText, KnownCodesGiveTheSystemsTextTrimmed) {
    for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                           ERROR_OPERATION_ABORTED, WSAEINTR, WSAECONNRESET, WSAECONNREFUSED}) {
        SCOPED_TRACE(code);
        const std::string raw = SystemTextForCode(code);
        const std::string text = SysErrorMessage(code);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(raw.rfind(text, 0), 0u) << "a prefix of the system's own text";
        EXPECT_NE(text.back(), '.');
        // Unsigned, so that a byte above 127 does not compare as negative.
        EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
        // What was cut off may hold only dots, spaces and line ends, never a word.
        EXPECT_EQ(raw.find_first_not_of(". \r\n", text.size()), std::string::npos);
    }
}

TEST(ErrorText, CodesTheSystemDoesNotKnowGiveNoText) {
    // Bit 29 is set, which Windows reserves for applications' own codes.
    EXPECT_EQ(SysErrorMessage(0x20001234), "");
    EXPECT_EQ(SysErrorMessage(-7), "");
}
