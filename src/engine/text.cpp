// Text rules shared by every reader and message: UTF-8, ASCII case, bytes made visible.
#include "engine/text.h"

#include <cstdint>
#include <cstring>

namespace vn {

std::string_view without_byte_order_mark(std::string_view text) {
    if (text.substr(0, utf8_byte_order_mark.size()) == utf8_byte_order_mark)
        text.remove_prefix(utf8_byte_order_mark.size());
    return text;
}

long next_code_point(std::string_view text, std::size_t& pos) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) return bytes[pos++];
    // The allowed range of the second byte rules out overlongs (E0, F0), surrogates (ED)
    // and code points above U+10FFFF (F4).
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    long code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    if (pos + length > text.size() || bytes[pos + 1] < low || bytes[pos + 1] > high) return -1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((bytes[pos + k] & 0xC0) != 0x80) return -1;
        code = (code << 6) | (bytes[pos + k] & 0x3F);
    }
    pos += length;
    return code;
}

std::size_t first_invalid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Most settings are ASCII: skip eight plain bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (next_code_point(text, i) < 0) return i;
    }
    return std::string_view::npos;
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string ascii_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string visible(std::string_view text, Escapes escapes) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (escapes == Escapes::nul) {
            if (byte == 0)
                out += "\\0";
            else
                out += c;
        } else if (escapes == Escapes::code_points) {
            if (byte < 0x20 || byte == 0x7F) {
                static const char digits[] = "0123456789ABCDEF";
                out += "U+00";
                out += digits[byte >> 4];
                out += digits[byte & 0xF];
            } else {
                out += c;
            }
        } else if (text.compare(i, utf8_byte_order_mark.size(), utf8_byte_order_mark) == 0) {
            out += "\\uFEFF";
            i += utf8_byte_order_mark.size() - 1;
        } else if (byte == 0) {
            out += "\\0";
        } else if (byte < 0x20 || byte == 0x7F) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// The white space characters (Unicode White_Space) beyond ASCII, in UTF-8.
constexpr std::string_view unicode_white_space[] =
    {
        "\xC2\x85",      // U+0085 next line
        "\xC2\xA0",      // U+00A0 no-break space
        "\xE1\x9A\x80",  // U+1680 ogham space mark
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
        "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",  // U+2000 to U+200A
        "\xE2\x80\xA8",                                  // U+2028 line separator
        "\xE2\x80\xA9",                                  // U+2029 paragraph separator
        "\xE2\x80\xAF",                                  // U+202F narrow no-break space
        "\xE2\x81\x9F",                                  // U+205F medium mathematical space
        "\xE3\x80\x80",                                  // U+3000 ideographic space
};

bool is_ascii_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length of the white space character at the start of the text, or 0.
std::size_t leading_white_space(std::string_view text) {
    if (text.empty()) return 0;
    if (is_ascii_white_space(text.front())) return 1;
    if (static_cast<unsigned char>(text.front()) < 0x80) return 0;  // no other begins in ASCII
    for (std::string_view space : unicode_white_space) {
        if (text.substr(0, space.size()) == space) return space.size();
    }
    return 0;
}

// Length of the white space character at the end of the text, or 0.
std::size_t trailing_white_space(std::string_view text) {
    if (text.empty()) return 0;
    if (is_ascii_white_space(text.back())) return 1;
    if (static_cast<unsigned char>(text.back()) < 0x80) return 0;  // no other ends in ASCII
    for (std::string_view space : unicode_white_space) {
        if (text.size() >= space.size() && text.substr(text.size() - space.size()) == space)
            return space.size();
    }
    return 0;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    for (std::size_t length; (length = leading_white_space(text)) != 0;) text.remove_prefix(length);
    for (std::size_t length; (length = trailing_white_space(text)) != 0;)
        text.remove_suffix(length);
    return std::string(text);
}

}  // namespace vn
