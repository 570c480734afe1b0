/*
 * Decodes UTF-8 one code point at a time and builds trimming on top. decode takes the sequence
 * length from the lead byte, checks the bytes that follow and then joins their bits. trimmedView
 * decodes at both ends and narrows the view without copying, so its result is valid only as long
 * as the caller's text.
 */
#include "app/common/utf8.h"

namespace orbelle {

namespace utf8 {

int sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads past 0xF4 would go beyond
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool validContinuation(unsigned char lead, int index, unsigned char byte) {
    if ((byte & 0xC0) != 0x80) return false;
    if (index != 1) return true;
    if (lead == 0xE0) return byte >= 0xA0;
    if (lead == 0xED) return byte <= 0x9F;
    if (lead == 0xF0) return byte >= 0x90;
    if (lead == 0xF4) return byte <= 0x8F;
    return true;
}

CodePoint decode(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const auto isContinuation = [&](std::size_t k) { return i + k < s.size() && (at(k) & 0xC0) == 0x80; };
    const int length = sequenceLength(lead);
    if (length == 1) return {lead, 1};
    if (length == 0) return {kInvalid, 1};
    // Must come before the general check, which would refuse the surrogate's second byte and
    // report length 1.
    if (lead == 0xED && isContinuation(1) && isContinuation(2) && at(1) >= 0xA0) return {kInvalid, 3};
    for (int k = 1; k < length; ++k)
        if (!isContinuation(k) || !validContinuation(lead, k, at(k))) return {kInvalid, 1};
    // The shift leaves the lead's payload bits: for E2 82 AC the mask is 0x0F, giving 2, then
    // 0x82, then 0x20AC.
    char32_t value = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
        value = (value << 6) | (at(k) & 0x3F);
    return {value, static_cast<std::size_t>(length)};
}

std::size_t lastCharacterStart(std::string_view s) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

} // namespace utf8

bool isWhiteSpace(char32_t c, WhiteSpace set) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
    if (set == WhiteSpace::ascii || c < 0x80) return false;
    return c == 0xFEFF || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimmedView(std::string_view s, WhiteSpace set) {
    while (!s.empty()) {
        const utf8::CodePoint c = utf8::decode(s, 0);
        if (!isWhiteSpace(c.value, set)) break;
        s.remove_prefix(c.length);
    }
    while (!s.empty()) {
        const std::size_t start = utf8::lastCharacterStart(s);
        const utf8::CodePoint c = utf8::decode(s, start);
        // With a space followed by a stray 0x80, start is the space and its length 1 does not
        // reach the end, so trimming stops.
        if (start + c.length != s.size() || !isWhiteSpace(c.value, set)) break;
        s.remove_suffix(c.length);
    }
    return s;
}

std::string trim(std::string_view s, WhiteSpace set) {
    return std::string(trimmedView(s, set));
}

} // namespace orbelle
