#include "ui/Local8Bit.h"

#include <gtest/gtest.h>

namespace {

TEST(Local8Bit, EveryByteStringComesBackUnchanged) {
    const std::string cases[] = {
        "",
        "plain.prn",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\x80.prn", // UTF-8 of two, three and four bytes
        "caf\xe9.prn",                                   // Latin-1
        "\x80\xbf\xfe\xff",                              // bytes that never start a sequence
        "\xc3\xe2\x82\xf0\x9f\x92",                      // sequences cut short
        "\xc0\xaf\xe0\x80\xaf",                          // overlong forms of "/"
        "\xed\xa0\x80\xed\xb2\x80",                      // surrogates, encoded
        "\xf4\x90\x80\x80",                              // past U+10FFFF
        std::string("a\0b", 3),
    };
    for (const std::string& bytes : cases)
        EXPECT_EQ(ToLocal8Bit(FromLocal8Bit(bytes)), bytes) << bytes;
    // Every pair of bytes, so no combination of lead and continuation is missed.
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
            ASSERT_EQ(ToLocal8Bit(FromLocal8Bit(bytes)), bytes) << first << " " << second;
        }
    }
}

TEST(Local8Bit, Utf8IsTextAndEveryOtherByteStandsForItself) {
    EXPECT_EQ(FromLocal8Bit("caf\xc3\xa9"), QString::fromUtf8("café"));
    EXPECT_EQ(FromLocal8Bit("\xf0\x9f\x92\x80"), QString::fromUtf8("\xf0\x9f\x92\x80"));
    EXPECT_EQ(FromLocal8Bit("caf\xe9"), QStringLiteral("caf") + QChar(0xDCE9));
    EXPECT_EQ(FromLocal8Bit("\xc3("), QString(QChar(0xDCC3)) + QStringLiteral("("));
    // Typed text: a pair whose low half lies in the escape range is one character, not a byte.
    EXPECT_EQ(ToLocal8Bit(QString::fromUtf8("\xf0\x9f\x92\x80")), "\xf0\x9f\x92\x80");
    EXPECT_EQ(ToLocal8Bit(QString::fromUtf8("été")), "\xc3\xa9t\xc3\xa9");
    // A lone surrogate outside the escapes has no bytes of its own; the escapes are exactly
    // U+DC80..U+DCFF (below them, U+DC2F would be written as "/", another path).
    const struct {
        char16_t Unit;
        const char* Bytes;
    } lone[] = {{0xD800, "\xef\xbf\xbd"}, {0xDBFF, "\xef\xbf\xbd"}, {0xDC00, "\xef\xbf\xbd"},
                {0xDC2F, "\xef\xbf\xbd"}, {0xDC7F, "\xef\xbf\xbd"}, {0xDC80, "\x80"},
                {0xDCFF, "\xff"},         {0xDD00, "\xef\xbf\xbd"}};
    for (const auto& [unit, bytes] : lone)
        EXPECT_EQ(ToLocal8Bit(QString(QChar(unit))), bytes) << std::hex << unsigned(unit);
}

} // namespace
