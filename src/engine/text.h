// Text rules shared by every reader and message: UTF-8, ASCII case, bytes made visible.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vn {

// The UTF-8 byte-order mark, which editors and spreadsheet programs put before a file's text.
inline constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

// The text without the byte-order mark at its very start, if it has one.
std::string_view without_byte_order_mark(std::string_view text);

// The code point of the UTF-8 sequence that starts at `pos`, with `pos` moved past it; or -1,
// with `pos` unchanged, when no valid sequence starts there (overlongs, surrogates, code
// points above U+10FFFF and cut-off sequences are invalid). `pos` must be inside the text.
long next_code_point(std::string_view text, std::size_t& pos);

// The offset where the first invalid UTF-8 sequence begins, or std::string_view::npos.
std::size_t first_invalid_utf8(std::string_view text);

// Leading and trailing white space removed (ASCII white space, and Unicode white space in
// UTF-8 such as U+00A0 and U+3000).
std::string trim_white_space(std::string_view text);

// ASCII lower and upper case; other bytes stay as they are.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Which characters `visible` writes as escapes. A run's status-line messages show a MAC with
// only the NUL that way (it would cut the text short); the check's notes, which a terminal
// prints, show every character that would be invisible or move the cursor; the messages about
// a CSV column name its control characters by their code point.
enum class Escapes { nul, invisible, code_points };

// Text from the inputs as a message can show it: NUL as \0; with Escapes::invisible also other
// control characters as \xNN and a byte-order mark (invisible otherwise) as \uFEFF; with
// Escapes::code_points every control character (NUL included) as U+00NN and nothing else.
std::string visible(std::string_view text, Escapes escapes = Escapes::invisible);

}  // namespace vn
