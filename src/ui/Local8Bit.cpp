/*
 * Converts byte strings to QString and back, keeping bytes that are not well-formed UTF-8.
 * FromLocal8Bit decodes sequence by sequence and stores each byte that starts none as a lone low
 * surrogate, which ToLocal8Bit turns back into that byte. This works because DecodeSequence
 * refuses encoded surrogates, so a lone one in decoded text can only be an escape.
 */
#include "Local8Bit.h"

namespace {

constexpr char16_t EscapeBase = 0xDC00; // a byte b (0x80..0xFF) is U+DC00 + b

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at bytes[at], and its code point; 0 when the
// bytes there are no such sequence (overlong forms, surrogates and values past U+10FFFF are
// not well-formed).
size_t DecodeSequence(const std::string& bytes, size_t at, char32_t& codePoint) {
    // The caller keeps at inside the string, as byte(0) is read before the length is checked.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const size_t left = bytes.size() - at;
    const unsigned char lead = byte(0);
    size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        // 0x80..0xBF only continue a sequence, 0xC0 and 0xC1 could start only overlong forms, and
        // 0xF5 upwards leads past U+10FFFF.
        return 0;
    }
    if (left < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!IsContinuation(byte(i)))
            return 0;
        // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // The lead byte alone does not rule these out: F4 90 80 80 gives 0x110000. codePoint is then
    // already overwritten, so callers must test the length first.
    if (codePoint < minimum || surrogate || codePoint > 0x10FFFF)
        return 0;
    return length;
}

// Checks nothing: callers must keep out surrogates and values past U+10FFFF.
void AppendUtf8(std::string& bytes, char32_t codePoint) {
    if (codePoint < 0x80) {
        bytes += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        bytes += static_cast<char>(0xC0 | (codePoint >> 6));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        bytes += static_cast<char>(0xE0 | (codePoint >> 12));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (codePoint >> 18));
        bytes += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool IsEscapedByte(char16_t unit) {
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

} // namespace

QString FromLocal8Bit(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const size_t length = DecodeSequence(bytes, at, codePoint);
        if (length == 0) {
            // Bytes below 0x80 always decode, so the escape is one of U+DC80..U+DCFF.
            text +=
                QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(bytes[at])));
            // Skips one byte only, so what follows gets its own chance: C3 41 becomes U+DCC3 and
            // "A".
            ++at;
            continue;
        }
        text += QString::fromUcs4(&codePoint, 1);
        at += length;
    }
    return text;
}

std::string ToLocal8Bit(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        // Pairs must be tested before escapes, since a low half may lie in the escape range:
        // U+1F480 is D83D DC80, and its second unit alone would become byte 0x80.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (IsEscapedByte(unit)) {
            bytes += static_cast<char>(unit - EscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            // A lone surrogate that stands for no byte has no UTF-8 form.
            AppendUtf8(bytes, QChar::ReplacementCharacter);
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}
