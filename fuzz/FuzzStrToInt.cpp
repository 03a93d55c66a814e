// The text-to-integer conversion against a small model written here from its rules alone:
// the same value, or the same error text, for every input.
#include "platform/Exceptions.h"
#include "platform/StrToInt.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<int32_t> Model(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        return std::nullopt;
    std::string rest = text.substr(i);
    auto allOf = [](const std::string& s, const char* set) {
        return !s.empty() && s.find_first_not_of(set) == std::string::npos;
    };
    const char* hexDigits = "0123456789abcdefABCDEF";
    std::string hex;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')
        hex = rest.substr(1);
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        hex = rest.substr(2);
    else {
        bool negative = false;
        if (rest[0] == '+' || rest[0] == '-') {
            negative = rest[0] == '-';
            rest = rest.substr(1);
        }
        if (!allOf(rest, "0123456789"))
            return std::nullopt;
        const size_t first = rest.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : rest.substr(first);
        if (digits.size() > 10)
            return std::nullopt;
        const long long magnitude = std::stoll(digits);
        const long long value = negative ? -magnitude : magnitude;
        if (value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        return static_cast<int32_t>(value);
    }
    if (!allOf(hex, hexDigits))
        return std::nullopt;
    const size_t first = hex.find_first_not_of('0');
    const std::string digits = first == std::string::npos ? "0" : hex.substr(first);
    if (digits.size() > 8)
        return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(std::stoul(digits, nullptr, 16)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<int32_t> expected = Model(text);
    try {
        const int32_t value = StrToInt(text);
        if (!expected || *expected != value)
            std::abort();
    } catch (const EConvertError& e) {
        if (expected || e.Message() != "'" + text + "' is not a valid integer value")
            std::abort();
    }
    return 0;
}
