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

}  // namespace vn
