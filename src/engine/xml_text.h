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

// What one look at each byte of a value says about writing it: `verbatim`, printable ASCII
// that XML text holds as it stands, with none of & < > ' " (nearly every value: checked and
// written in that one pass); `escaped`, only plain_xml_bytes, some of them escaped when
// written; `other`, bytes xml_text_problem must look at more closely.
enum class TextForm : unsigned char { verbatim = 0, escaped = 1, other = 2 };

inline TextForm text_form(std::string_view text) {
    static constexpr std::array<unsigned char, 256> form = [] {
        std::array<unsigned char, 256> table{};
        for (unsigned c = 0; c < 256; ++c) table[c] = !plain_xml_bytes[c] ? 2 : c < 0x20 ? 1 : 0;
        for (const unsigned char c : std::string_view("&<>'\"")) table[c] = 1;
        return table;
    }();
    // Eight bytes at a time, as skip_plain_xml_bytes tests them, and none may be one of the
    // five: "&" (0x26) and "'" (0x27) are the bytes that read 0x27 with the lowest bit set, "<"
    // (0x3C) and ">" (0x3E) those that read 0x3E with the second bit set. The last word ends
    // at the text's end (bytes before it were seen already); a text shorter than a word is
    // filled up with "a".
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    const auto holds = [](std::uint64_t word, unsigned char byte) {
        const std::uint64_t zero_where_equal = word ^ (byte * ones);
        return (zero_where_equal - ones) & ~zero_where_equal & high_bits;
    };
    const auto verbatim = [&](std::uint64_t word) {
        return ((((word - 0x20 * ones) | word) & high_bits) | holds(word | ones, 0x27) |
                holds(word | 2 * ones, 0x3E) | holds(word, 0x22)) == 0;
    };
    const auto word_at = [&](std::size_t pos) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, sizeof word);
        return word;
    };
    bool all_verbatim = true;
    if (text.size() >= 8) {
        std::size_t pos = 0;
        for (; all_verbatim && pos + 8 <= text.size(); pos += 8)
            all_verbatim = verbatim(word_at(pos));
        if (all_verbatim && pos < text.size()) all_verbatim = verbatim(word_at(text.size() - 8));
    } else {
        std::uint64_t word = 'a' * ones;
        if (!text.empty()) std::memcpy(&word, text.data(), text.size());
        all_verbatim = verbatim(word);
    }
    if (all_verbatim) return TextForm::verbatim;
    unsigned seen = 0;
    for (const char c : text) seen |= form[static_cast<unsigned char>(c)];
    return seen >= 2 ? TextForm::other : static_cast<TextForm>(seen);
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
