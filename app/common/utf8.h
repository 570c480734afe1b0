// UTF-8 text at the byte level: one code point at a time, sequence checks, and white space. The one
// definition of white space is Unicode's White_Space set and the byte-order mark; a caller whose
// texts are trimmed of ASCII white space only names that variant (WhiteSpace::ascii).
//
//   utf8::CodePoint c = utf8::decode(text, i);   // c.value, c.length (kInvalid for malformed input)
//   std::string name = trim(raw);                // Unicode white space off both ends
//   std::string_view host = trimmedView(raw, WhiteSpace::ascii);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orbelle {

namespace utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;

// Length of the sequence a lead byte starts; 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead);

// Whether `byte` may stand at position `index` (1 to 3) of a sequence led by `lead`. The second byte
// also rules out overlong forms, encoded surrogates and code points past U+10FFFF.
bool validContinuation(unsigned char lead, int index, unsigned char byte);

struct CodePoint {
    char32_t value;
    std::size_t length; // bytes taken, at least 1
};

// The code point at byte `i` (< s.size()). Malformed input (overlong forms, truncation, stray bytes)
// is kInvalid with length 1; an encoded surrogate is kInvalid taken whole (length 3), so that it
// stands for one lone surrogate, as it would in UTF-16.
CodePoint decode(std::string_view s, std::size_t i);

// Where the last character of non-empty `s` starts (continuation bytes belong to the byte before).
std::size_t lastCharacterStart(std::string_view s);

} // namespace utf8

enum class WhiteSpace {
    unicode, // Unicode's White_Space set (the ASCII ones, U+0085, U+00A0, U+2000...) and U+FEFF
    ascii,   // space, \t, \n, \v, \f, \r
};

bool isWhiteSpace(char32_t c, WhiteSpace set = WhiteSpace::unicode);

// `s` without the white space of `set` at either end; malformed bytes are never white space.
std::string_view trimmedView(std::string_view s, WhiteSpace set = WhiteSpace::unicode);
std::string trim(std::string_view s, WhiteSpace set = WhiteSpace::unicode);

} // namespace orbelle
