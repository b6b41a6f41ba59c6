// What an XML 1.0 document can hold: the characters it allows, and what a comment may hold.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// Why the text cannot stand in an XML document ("holds the character U+0001, which XML does
// not allow", "is not valid UTF-8"), or empty text when it can. XML 1.0 allows tab, line
// feed, carriage return and every character from U+0020 on except the surrogates, U+FFFE and
// U+FFFF. Printable ASCII, the text of nearly every value, is passed over a byte at a time.
std::string xml_text_problem(std::string_view text);

// Throws Refused, naming `what`, unless xml_text_problem finds nothing.
void check_xml_text(std::string_view text, const std::string& what);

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
