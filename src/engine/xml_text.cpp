// What an XML 1.0 document can hold: the characters it allows, and what a comment may hold.
#include "engine/xml_text.h"

#include <cstdio>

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

}  // namespace

std::string xml_text_problem(std::string_view text) {
    std::size_t i = 0;
    while ((i = skip_plain_xml_bytes(text, i)) < text.size()) {
        const long code = next_code_point(text, i);
        if (code < 0) return "is not valid UTF-8";
        if (!is_xml_char(static_cast<unsigned long>(code)))
            return "holds the character " + code_point_name(static_cast<unsigned long>(code)) +
                   ", which XML does not allow";
    }
    return {};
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
