/*
 * Checks the decoding of single code points, the trimming built on white space rules, and the text
 * made from a caught exception. The first two run through tables of exact bytes, with malformed
 * input beside valid text, since such bytes must neither be lost nor mistaken for something else.
 */
#include "app/common/errors.h"
#include "app/common/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orbelle {
namespace {

TEST(Utf8, DecodesOneCodePointAndRejectsMalformedForms) {
    struct Case {
        std::string_view bytes;
        char32_t value;
        std::size_t length;
    };
    // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. Malformed input mostly has length 1, so
    // a caller can go on at the very next byte; the encoded surrogate is stepped over as three.
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x80\xA8", 0x2028, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xC0\x80", utf8::kInvalid, 1},         // overlong two-byte form
        {"\xE0\x80\xAF", utf8::kInvalid, 1},     // overlong three-byte form
        {"\xF4\x90\x80\x80", utf8::kInvalid, 1}, // past U+10FFFF
        {"\xED\xA0\x80", utf8::kInvalid, 3},     // an encoded surrogate, taken whole
        {"\xE2\x80", utf8::kInvalid, 1},         // truncated
        {"\x80", utf8::kInvalid, 1},             // a stray continuation byte
        {"\xFF", utf8::kInvalid, 1},
    };
    for (const Case& c : cases) {
        const utf8::CodePoint got = utf8::decode(c.bytes, 0);
        EXPECT_EQ(got.value, c.value) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(got.length, c.length) << testing::PrintToString(std::string(c.bytes));
    }
    // The search goes back over A9 to its lead byte C3 at index 1. With continuation bytes alone
    // it ends at index 0.
    EXPECT_EQ(utf8::lastCharacterStart("a\xC3\xA9"), 1u);
    EXPECT_EQ(utf8::lastCharacterStart("\x80\x80"), 0u);
}

TEST(Utf8, TrimTakesUnicodeWhiteSpaceOrAsciiOnly) {
    struct Case {
        std::string_view text;
        std::string_view unicode;
        std::string_view ascii;
    };
    // The two modes differ only for white space outside ASCII. The truncated E2 80 at an end
    // checks that trimming backwards doesn't take half a separator for a whole one.
    const Case cases[] = {
        {" \t\r\n\v\fa b\t ", "a b", "a b"},
        {"\xC2\xA0x\xE3\x80\x80", "x", "\xC2\xA0x\xE3\x80\x80"},             // no-break and ideographic space
        {"\xEF\xBB\xBF x \xEF\xBB\xBF", "x", "\xEF\xBB\xBF x \xEF\xBB\xBF"}, // byte-order marks at both ends
        {"\xC2\x85y\xE2\x80\xA9", "y", "\xC2\x85y\xE2\x80\xA9"},             // next line, paragraph separator
        {" \xE2\x80\x8B ", "\xE2\x80\x8B", "\xE2\x80\x8B"},                  // zero width space is not white
        {" \xFF \xE2\x80", "\xFF \xE2\x80", "\xFF \xE2\x80"},                // malformed bytes stay
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const std::string shown = testing::PrintToString(std::string(c.text));
        EXPECT_EQ(trim(c.text), c.unicode) << shown;
        EXPECT_EQ(trimmedView(c.text, WhiteSpace::ascii), c.ascii) << shown;
    }
}

// Covers a null pointer, a standard exception's own message, a request error with its kind in
// front, and a thrown value that is no exception class, which has no text to show.
TEST(ErrorText, TheErrorsOwnText) {
    EXPECT_EQ(errorText(nullptr), "null");
    EXPECT_EQ(errorText(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
    EXPECT_EQ(errorText(std::make_exception_ptr(RequestException(RequestFailureKind::cancel, "gone"))),
              "RequestException [cancel]: gone");
    EXPECT_EQ(errorText(std::make_exception_ptr(42)), "unknown error");
}

} // namespace
} // namespace orbelle
