// What an XML 1.0 document can hold: the characters it allows, and what a comment may hold.
#include "engine/xml_text.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/report.h"
#include "engine/text.h"

namespace vn {

namespace {

bool is_xml_char(unsigned long c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string code_point_name(unsigned long code) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "U+%04lX", code);
    return buffer;
}

// The bytes that are a whole allowed character on their own: tab, LF, CR and printable ASCII
// with DEL. Every other byte is a control character or begins a multi-byte sequence.
constexpr std::array<bool, 256> plain_bytes = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0x20; c < 0x80; ++c) table[c] = true;
    table['\t'] = table['\n'] = table['\r'] = true;
    return table;
}();

// The position of the first byte from `pos` on that is neither printable ASCII, DEL, tab, LF
// nor CR, or the text's size. Eight bytes are tested at once: subtracting 0x20 from
// each sets a byte's high bit exactly when it is below 0x20 (no byte borrows while all are
// at least 0x20), and a byte from 0x80 on has it set already. A CSV run checks every value,
// so this keeps the check well below the cost of escaping the value.
std::size_t skip_printable_ascii(std::string_view text, std::size_t pos) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    for (; pos + 8 <= text.size(); pos += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, sizeof word);
        if (((word - 0x20 * ones) | word) & high_bits) break;
    }
    while (pos < text.size() && plain_bytes[static_cast<unsigned char>(text[pos])]) ++pos;
    return pos;
}

}  // namespace

std::string xml_text_problem(std::string_view text) {
    std::size_t i = 0;
    while ((i = skip_printable_ascii(text, i)) < text.size()) {
        const long code = next_code_point(text, i);
        if (code < 0) return "is not valid UTF-8";
        if (!is_xml_char(static_cast<unsigned long>(code)))
            return "holds the character " + code_point_name(static_cast<unsigned long>(code)) +
                   ", which XML does not allow";
    }
    return {};
}

void check_xml_text(std::string_view text, const std::string& what) {
    if (const std::string problem = xml_text_problem(text); !problem.empty())
        throw Refused(what + " " + problem);
}

bool holds_double_hyphen(std::string_view text) {
    return text.find("--") != std::string_view::npos;
}

std::string comment_text_problem(std::string_view text) {
    if (std::string problem = xml_text_problem(text); !problem.empty()) return problem;
    if (holds_double_hyphen(text)) return std::string(double_hyphen_problem);
    return {};
}

}  // namespace vn
