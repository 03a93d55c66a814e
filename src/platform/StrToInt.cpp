/*
 * Parses the text in one pass: blanks are skipped, then a hexadecimal prefix selects one digit
 * loop, otherwise an optional sign and the decimal loop follow. Both loops check the range after
 * each digit, and a rejection throws with the whole text, leading blanks included.
 */
#include "StrToInt.h"

#include "Exceptions.h"
#include "Text.h"

namespace {

[[noreturn]] void RaiseNotInteger(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid integer value");
}

// Length of the hexadecimal prefix at pos ("$", "x", "0x"), 0 when there is none.
size_t HexPrefixLength(const std::string& text, size_t pos) {
    if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X'))
        return 1;
    if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X'))
        return 2;
    return 0;
}

} // namespace

int32_t StrToInt(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;

    // The prefix is looked for before a sign, so "-$10" goes to the decimal loop and is rejected
    // at the "$".
    if (const size_t prefix = HexPrefixLength(text, pos)) {
        pos += prefix;
        if (pos == text.size())
            RaiseNotInteger(text);
        uint64_t value = 0;
        for (; pos < text.size(); ++pos) {
            const int digit = HexDigitValue(text[pos]);
            if (digit < 0)
                RaiseNotInteger(text);
            value = value * 16 + static_cast<uint64_t>(digit);
            // Checking after each digit keeps the value within 32 bits before the next step, so
            // the multiplication cannot overflow 64 bits however long the text is.
            if (value > UINT32_MAX)
                RaiseNotInteger(text);
        }
        // "$FFFFFFFF" gives 4294967295, whose bit pattern is -1.
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }

    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size())
        RaiseNotInteger(text);
    // Magnitude limit: one more for the negative side of the range.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            RaiseNotInteger(text);
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > limit)
            RaiseNotInteger(text);
    }
    // For "-2147483648" the magnitude is 2147483648, one more than int32_t holds, so it is negated
    // as int64_t before narrowing.
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(value))
                    : static_cast<int32_t>(value);
}
