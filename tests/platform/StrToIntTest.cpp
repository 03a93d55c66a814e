/*
 * Pins down which texts count as integers and what the exception says about the others. Decimal
 * numbers must fit the signed 32-bit range, while hexadecimal ones may fill all 32 bits and wrap:
 * $80000000 gives INT32_MIN, but 2147483648 is refused.
 */
#include "platform/StrToInt.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

struct TGood {
    const char* Text;
    int32_t Value;
};

TEST(StrToInt, AcceptsDecimalAndHexadecimalForms) {
    const TGood cases[] = {
        {"0", 0},
        {" 12", 12},
        {"+7", 7},
        {"-7", -7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"$1F", 31},
        {"0X1f", 31},
        {"x10", 16},
        {"X10", 16},
        {"0x7fffffff", 2147483647},
        {"$80000000", INT32_MIN},
        {"007", 7},
        {"   $a", 10},
        {"-0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;
}

TEST(StrToInt, RejectsEverythingElseWithTheTextInTheMessage) {
    const char* cases[] = {"",           " ",           "x",    "$",   "0x",         "12 ",
                           "2147483648", "-2147483649", "-$1F", "+$1", "$100000000", "1.5",
                           "abc",        "\t1",         "--1",  "1e3", "0x-1",       "$ 1"};
    // Leading blanks are accepted, but not a trailing blank, a leading tab or a sign combined with
    // a hexadecimal prefix.
    for (const char* text : cases) {
        try {
            // Only the exception matters here; getting past this call means the text was wrongly
            // accepted.
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid integer value");
        }
    }
}

} // namespace
