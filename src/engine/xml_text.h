// What an XML 1.0 document can hold: the characters it allows, and what a comment may hold.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vn {

// The bytes that are a whole allowed character on their own: tab, LF, CR and printable ASCII
// with DEL. Every other byte is a control character or begins a multi-byte sequence.
inline constexpr std::array<bool, 256> plain_xml_bytes = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0x20; c < 0x80; ++c) table[c] = true;
    table['\t'] = table['\n'] = table['\r'] = true;
    return table;
}();

// The position of the first byte from `pos` on that is not one of plain_xml_bytes, or the
// text's size. Eight bytes are tested at once: subtracting 0x20 from each sets a byte's high
// bit exactly when it is below 0x20 (no byte borrows while all are at least 0x20), and a byte
// from 0x80 on has it set already. A CSV run checks every value, so this is inline and keeps
// the check well below the cost of escaping the value.
inline std::size_t skip_plain_xml_bytes(std::string_view text, std::size_t pos = 0) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    for (; pos + 8 <= text.size(); pos += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, sizeof word);
        if (((word - 0x20 * ones) | word) & high_bits) break;
    }
    while (pos < text.size() && plain_xml_bytes[static_cast<unsigned char>(text[pos])]) ++pos;
    return pos;
}

// Why the text cannot stand in an XML document ("holds the character U+0001, which XML does
// not allow", "is not valid UTF-8"), or empty text when it can. XML 1.0 allows tab, line
// feed, carriage return and every character from U+0020 on except the surrogates, U+FFFE and
// U+FFFF. Text of plain_xml_bytes only, nearly every value, needs no closer look.
std::string xml_text_problem(std::string_view text);

// True when the text holds two hyphens in a row, which an XML comment cannot hold.
bool holds_double_hyphen(std::string_view text);

// The reason for a comment text that holds two hyphens in a row.
inline constexpr std::string_view double_hyphen_problem =
    "holds \"--\", which an XML comment cannot hold";

// Why the text cannot be written as a comment "<!-- text -->", or empty text when it can: a
// character XML does not allow, or two hyphens in a row. A text that ends in "-" is fine
// there, since a space stands between it and "-->".
std::string comment_text_problem(std::string_view text);

}  // namespace vn
