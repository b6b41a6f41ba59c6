// Tests of the text rules: UTF-8 sequences, the byte-order mark, ASCII case, bytes made visible.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/text.h"

namespace vn {
namespace {

// Each sequence read between "ab" and a following byte: a valid one gives its code point and
// moves past exactly its own bytes; an invalid one gives -1 and leaves the position alone.
TEST(NextCodePoint, ReadsEachValidSequenceAndLeavesAnInvalidOneWhereItIs) {
    const struct {
        const char* name;
        std::string bytes;
        long code;          // -1: invalid
        std::string after;  // what follows the sequence
    } cases[] = {
        {"NUL", std::string(1, '\0'), 0x0, "z"},
        {"ASCII letter", "A", 0x41, "z"},
        {"DEL", "\x7F", 0x7F, "z"},
        {"smallest two-byte", "\xC2\x80", 0x80, "z"},
        {"largest two-byte", "\xDF\xBF", 0x7FF, "z"},
        {"smallest three-byte", "\xE0\xA0\x80", 0x800, "z"},
        {"last before the surrogates", "\xED\x9F\xBF", 0xD7FF, "z"},
        {"first after the surrogates", "\xEE\x80\x80", 0xE000, "z"},
        {"byte-order mark", "\xEF\xBB\xBF", 0xFEFF, "z"},
        {"largest three-byte", "\xEF\xBF\xBF", 0xFFFF, "z"},
        {"smallest four-byte", "\xF0\x90\x80\x80", 0x10000, "z"},
        {"largest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, "z"},
        {"valid sequence at the very end", "\xE2\x82\xAC", 0x20AC, ""},
        {"lone continuation byte", "\x80", -1, "z"},
        {"overlong two-byte C0", "\xC0\x80", -1, "z"},
        {"overlong two-byte C1", "\xC1\xBF", -1, "z"},
        {"overlong three-byte", "\xE0\x9F\xBF", -1, "z"},
        {"first surrogate", "\xED\xA0\x80", -1, "z"},
        {"last surrogate", "\xED\xBF\xBF", -1, "z"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", -1, "z"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", -1, "z"},
        {"no such lead byte F5", "\xF5\x80\x80\x80", -1, "z"},
        {"no such lead byte FF", "\xFF", -1, "z"},
        {"second byte not a continuation", "\xC3", -1, "A"},
        {"third byte not a continuation", "\xE2\x82", -1, "A"},
        {"fourth byte not a continuation", "\xF0\x9F\x98", -1, "A"},
        {"two-byte cut off at the end", "\xC3", -1, ""},
        {"four-byte cut off at the end", "\xF0\x9F\x98", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "ab" + c.bytes + c.after;
        std::size_t pos = 2;
        EXPECT_EQ(next_code_point(text, pos), c.code);
        EXPECT_EQ(pos, c.code < 0 ? 2 : 2 + c.bytes.size());
    }
}

TEST(FirstInvalidUtf8, FindsTheFirstBadSequence) {
    const struct {
        std::string text;
        std::size_t offset;
    } cases[] = {
        {"", std::string_view::npos},
        {"plain ASCII text longer than eight bytes", std::string_view::npos},
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         std::string_view::npos},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", std::string_view::npos},
        {"abcdefgh\x80", 8},        // a lone continuation byte after a fast ASCII run
        {"ab\xC1\xBF", 2},          // overlong two-byte form
        {"ab\xE0\x9F\xBF", 2},      // overlong three-byte form
        {"ab\xF0\x8F\xBF\xBF", 2},  // overlong four-byte form
        {"ab\xED\xA0\x80", 2},      // surrogate
        {"ab\xF4\x90\x80\x80", 2},  // above U+10FFFF
        {"ab\xF5\x80\x80\x80", 2},  // no such lead byte
        {"\xC3\xA9"
         "ab\xE2\x82",
         4},  // cut off at the end
        {"\xE2\x82"
         "a",
         0},                  // cut off by ASCII
        {"\xF0\x9F\x93", 0},  // four-byte form missing its last byte
        {"\xC3\xA9\xFF", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(first_invalid_utf8(c.text), c.offset);
    }
}

TEST(ByteOrderMark, IsDroppedOnlyWholeAndOnlyAtTheVeryStart) {
    const struct {
        const char* name;
        std::string text;
        std::string without;
    } cases[] = {
        {"before the text", "\xEF\xBB\xBFmac,P3", "mac,P3"},
        {"alone", "\xEF\xBB\xBF", ""},
        {"twice: one is dropped", "\xEF\xBB\xBF\xEF\xBB\xBFmac", "\xEF\xBB\xBFmac"},
        {"after a space", " \xEF\xBB\xBFmac", " \xEF\xBB\xBFmac"},
        {"inside the text", "mac\xEF\xBB\xBF,P3", "mac\xEF\xBB\xBF,P3"},
        {"cut short", "\xEF\xBBmac", "\xEF\xBBmac"},
        {"none", "mac", "mac"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(without_byte_order_mark(c.text), c.without);
    }
    // The mark is U+FEFF written in UTF-8.
    std::size_t pos = 0;
    EXPECT_EQ(next_code_point(utf8_byte_order_mark, pos), 0xFEFF);
    EXPECT_EQ(pos, utf8_byte_order_mark.size());
}

TEST(AsciiCase, ChangesTheAsciiLettersAndNoOtherByte) {
    const struct {
        std::string text;
        std::string lower;
        std::string upper;
    } cases[] = {
        {"0A1B2C00ffEe", "0a1b2c00ffee", "0A1B2C00FFEE"},
        // the neighbours of A-Z and a-z
        {"@[`{", "@[`{", "@[`{"},
        // UTF-8 letters stay as they are, bytes and all
        {"\xC3\x87"
         "a \xC3\xA9Z",
         "\xC3\x87"
         "a \xC3\xA9z",
         "\xC3\x87"
         "A \xC3\xA9Z"},
        // bytes that are letters in the Windows code page
        {"\xC1\xE1", "\xC1\xE1", "\xC1\xE1"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(ascii_lower(c.text), c.lower);
        EXPECT_EQ(ascii_upper(c.text), c.upper);
    }
}

TEST(Visible, EachEscapesModeShowsItsOwnCharacters) {
    const struct {
        const char* name;
        std::string text;
        std::string nul;  // Escapes::nul
        std::string invisible;
        std::string code_points;
    } cases[] = {
        {"plain text", "cfg 0a1b2c000001.xml", "cfg 0a1b2c000001.xml", "cfg 0a1b2c000001.xml",
         "cfg 0a1b2c000001.xml"},
        {"NUL", std::string("a\0b", 3), "a\\0b", "a\\0b", "aU+0000b"},
        {"tab, LF and CR", "a\tb\nc\rd", "a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd",
         "aU+0009bU+000AcU+000Dd"},
        {"escape and DEL", "\x1b[31m\x7f", "\x1b[31m\x7f", "\\x1b[31m\\x7f", "U+001B[31mU+007F"},
        {"last control character and space", "\x1f ", "\x1f ", "\\x1f ", "U+001F "},
        {"byte-order mark at the start", "\xEF\xBB\xBFmac", "\xEF\xBB\xBFmac", "\\uFEFFmac",
         "\xEF\xBB\xBFmac"},
        {"byte-order mark inside", "a\xEF\xBB\xBF\xEF\xBB\xBF", "a\xEF\xBB\xBF\xEF\xBB\xBF",
         "a\\uFEFF\\uFEFF", "a\xEF\xBB\xBF\xEF\xBB\xBF"},
        {"byte-order mark cut short", "\xEF\xBB", "\xEF\xBB", "\xEF\xBB", "\xEF\xBB"},
        // other characters from U+0080 on stay, a C1 control (U+0085) among them
        {"letters and U+0085", "caf\xC3\xA9 \xC2\x85", "caf\xC3\xA9 \xC2\x85",
         "caf\xC3\xA9 \xC2\x85", "caf\xC3\xA9 \xC2\x85"},
        {"backslash", "a\\0", "a\\0", "a\\0", "a\\0"},
        {"empty", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visible(c.text, Escapes::nul), c.nul);
        EXPECT_EQ(visible(c.text, Escapes::invisible), c.invisible);
        EXPECT_EQ(visible(c.text, Escapes::code_points), c.code_points);
        EXPECT_EQ(visible(c.text), c.invisible);  // the default
    }
}

TEST(TrimWhiteSpace, RemovesAsciiAndUnicodeWhiteSpaceAtBothEnds) {
    const struct {
        const char* name;
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"nothing to trim", "0a1b2c000001", "0a1b2c000001"},
        {"spaces and tabs", " \t0a1b2c000001\t ", "0a1b2c000001"},
        {"CR VT FF", "\r\v\f0a1b2c000001\r", "0a1b2c000001"},
        {"inner space kept", " 0a1b 2c000001 ", "0a1b 2c000001"},
        {"no-break space",
         "\xC2\xA0"
         "0a1b2c000001\xC2\xA0",
         "0a1b2c000001"},
        {"ideographic space",
         "\xE3\x80\x80"
         "0a1b2c000001\xE3\x80\x80",
         "0a1b2c000001"},
        {"en quad and hair space",
         "\xE2\x80\x80"
         "ab\xE2\x80\x8A",
         "ab"},
        {"ogham, narrow nbsp, math space",
         "\xE1\x9A\x80\xE2\x80\xAF"
         "ab\xE2\x81\x9F",
         "ab"},
        {"next line",
         "\xC2\x85"
         "ab\xC2\x85",
         "ab"},
        {"line and paragraph separators",
         "\xE2\x80\xA8"
         "ab\xE2\x80\xA9",
         "ab"},
        {"mixed run", " \xC2\xA0\t\xE3\x80\x80 ab \xE2\x80\x83\xC2\xA0 ", "ab"},
        {"only white space", " \t\xC2\xA0\xE3\x80\x80", ""},
        {"empty", "", ""},
        // zero width space and other letters are not white space
        {"zero width space stays",
         "\xE2\x80\x8B"
         "ab",
         "\xE2\x80\x8B"
         "ab"},
        {"multi-byte letter stays",
         "\xC3\xA9"
         "ab\xC3\xA9",
         "\xC3\xA9"
         "ab\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    }
}

}  // namespace
}  // namespace vn
