// MAC address rules, numeric field checks and the counting SIP account IDs.
#include "engine/mac.h"

#include <algorithm>

#include "engine/finding.h"
#include "engine/text.h"

namespace vn {

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Byte length of the line break at `pos`, or 0 when none starts there. CR LF is one break.
std::size_t line_break_length(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    switch (byte(pos)) {
        case '\n':
        case '\v':
        case '\f':
        case 0x1C:
        case 0x1D:
        case 0x1E:
            return 1;
        case '\r':
            return byte(pos + 1) == '\n' ? 2 : 1;
        case 0xC2:  // U+0085
            return byte(pos + 1) == 0x85 ? 2 : 0;
        case 0xE2:  // U+2028, U+2029
            return byte(pos + 1) == 0x80 && (byte(pos + 2) == 0xA8 || byte(pos + 2) == 0xA9) ? 3
                                                                                             : 0;
        default:
            return 0;
    }
}

// A hash of a MAC's number that spreads neighbouring MACs over the table.
std::size_t spread(std::uint64_t number) {
    std::uint64_t mixed = number * 0x9E3779B97F4A7C15ull;
    mixed ^= mixed >> 32;
    return static_cast<std::size_t>(mixed);
}

}  // namespace

std::optional<std::size_t> DeviceMacs::insert(std::string_view mac, std::size_t row) {
    if (const std::optional<std::uint64_t> number = mac_number(mac)) return insert(*number, row);
    const auto [known, added] = others_.emplace(ascii_lower(mac), remember_rows_ ? row : 0);
    if (added) return std::nullopt;
    return known->second;
}

std::optional<std::size_t> DeviceMacs::insert(std::uint64_t number, std::size_t row) {
    // At most four slots in five in use, so a probe stays short.
    if ((count_ + 1) * 5 > slots_.size() * 4) grow();
    const std::uint64_t stored = number + 1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = spread(number) & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == stored) return remember_rows_ ? rows_[slot] : 0;
        if (slots_[slot] != 0) continue;
        slots_[slot] = stored;
        if (remember_rows_) rows_[slot] = static_cast<std::uint32_t>(row);
        ++count_;
        return std::nullopt;
    }
}

bool DeviceMacs::contains(std::string_view mac) const {
    const std::optional<std::uint64_t> valid = mac_number(mac);
    if (!valid) return others_.count(ascii_lower(mac)) > 0;
    if (slots_.empty()) return false;
    const std::uint64_t number = *valid;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = spread(number) & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == number + 1) return true;
        if (slots_[slot] == 0) return false;
    }
}

void DeviceMacs::grow() {
    const std::vector<std::uint64_t> old_slots = std::move(slots_);
    const std::vector<std::uint32_t> old_rows = std::move(rows_);
    slots_.assign(old_slots.empty() ? 64 : old_slots.size() * 2, 0);
    if (remember_rows_) rows_.assign(slots_.size(), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < old_slots.size(); ++i) {
        if (old_slots[i] == 0) continue;
        std::size_t slot = spread(old_slots[i] - 1) & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = old_slots[i];
        if (remember_rows_) rows_[slot] = old_rows[i];
    }
}

bool is_valid_mac(std::string_view text) {
    return text.size() == 12 && std::all_of(text.begin(), text.end(), is_hex_digit);
}

std::optional<std::uint64_t> mac_number(std::string_view text) {
    if (text.size() != 12) return std::nullopt;
    std::uint64_t number = 0;
    for (const char c : text) {
        const int value = hex_value(c);
        if (value < 0) return std::nullopt;
        number = number << 4 | static_cast<std::uint64_t>(value);
    }
    return number;
}

std::string mac_digits(std::string_view text) {
    // Groups of `size` digits, `count` of them, with `separator` between each two.
    const auto grouped = [text](std::size_t size, std::size_t count, char separator) {
        if (text.size() != size * count + count - 1) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool at_separator = (i + 1) % (size + 1) == 0;
            if (at_separator ? text[i] != separator : !is_hex_digit(text[i])) return false;
        }
        return true;
    };
    if (!grouped(2, 6, ':') && !grouped(2, 6, '-') && !grouped(4, 3, '.')) return std::string(text);
    std::string digits;
    digits.reserve(12);
    for (const char c : text)
        if (is_hex_digit(c)) digits += c;
    return digits;
}

std::string normalise_mac(std::string_view text) {
    return mac_digits(trim_white_space(text));
}

std::string mac_file_name_problem(std::string_view mac, bool windows_names) {
    if (mac.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return "The MAC address \"" + visible(mac, Escapes::nul) +
               "\" cannot name a device file: it holds a slash, a backslash or a NUL character.";
    // Windows refuses these and the control characters in a file name.
    constexpr std::string_view windows_refuses = ":*?\"<>|";
    const auto refused = [&](char c) {
        return static_cast<unsigned char>(c) < 0x20 ||
               windows_refuses.find(c) != std::string_view::npos;
    };
    if (windows_names && std::any_of(mac.begin(), mac.end(), refused))
        return "The MAC address \"" + visible(mac) +
               "\" cannot name a device file on Windows: it holds a colon, *, ?, \", <, >, | or "
               "a control character.";
    return {};
}

bool is_spreadsheet_number(std::string_view mac) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < mac.size() && mac[i] >= '0' && mac[i] <= '9') ++i;
        return i - start;
    };
    const std::size_t whole = digits();
    if (whole == 0) return false;
    bool plain = true;  // digits only: 12 of them are a MAC
    if (i < mac.size() && (mac[i] == '.' || mac[i] == ',')) {
        ++i;
        if (digits() == 0) return false;
        plain = false;
    }
    if (i < mac.size() && (mac[i] == 'E' || mac[i] == 'e')) {
        ++i;
        if (i < mac.size() && (mac[i] == '+' || mac[i] == '-')) ++i;
        if (digits() == 0) return false;
        plain = false;
    }
    return i == mac.size() && !(plain && whole == 12);
}

std::string mac_form_note(std::string_view mac) {
    const std::string text = "MAC \"" + visible(mac) + "\"";
    if (std::all_of(mac.begin(), mac.end(), is_hex_digit)) {
        const std::string length =
            text + " has " + std::to_string(mac.size()) + " characters, not 12";
        if (mac.size() > 12) return length;
        return length + "; a spreadsheet may have dropped " +
               (mac.size() == 11 ? "a leading zero" : "leading zeros") +
               " — format the column as text";
    }
    if (mac.find("E+") != std::string_view::npos || mac.find("e+") != std::string_view::npos)
        return text +
               " looks like a number a spreadsheet rewrote; format the column as "
               "text and type the 12 hexadecimal digits again";
    if (mac.find_first_of(":-.") != std::string_view::npos)
        return text +
               " is not 12 hexadecimal digits; write it as 0a1b2c000001, 0a:1b:2c:00:00:01, "
               "0a-1b-2c-00-00-01 or 0a1b.2c00.0001";
    return text + " is not 12 hexadecimal digits (0-9, a-f, A-F)";
}

std::optional<unsigned> parse_units(std::string_view text) {
    if (!is_decimal_digits(text)) return std::nullopt;
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos) return std::nullopt;  // zero
    const std::string_view significant = text.substr(first);
    if (significant.size() > 5) return std::nullopt;  // checked before the value can overflow
    unsigned value = 0;
    for (char c : significant) value = value * 10 + static_cast<unsigned>(c - '0');
    return value;  // 1 to 99999
}

bool is_decimal_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string mac_successor(std::string_view mac, unsigned step) {
    // Added digit by digit on the text, so no length can overflow.
    std::string sum;
    sum.reserve(mac.size() + 1);
    for (char c : mac) {
        const int value = hex_value(c);
        if (value < 0)
            throw Failure("cannot count on from the MAC address '" + std::string(mac) +
                          "': it is not hexadecimal");
        sum += "0123456789abcdef"[value];
    }
    unsigned long long carry = step;
    for (auto digit = sum.rbegin(); digit != sum.rend() && carry != 0; ++digit) {
        const unsigned long long value = static_cast<unsigned long long>(hex_value(*digit)) + carry;
        *digit = "0123456789abcdef"[value % 16];
        carry = value / 16;
    }
    std::string head;
    for (; carry != 0; carry /= 16) head.insert(head.begin(), "0123456789abcdef"[carry % 16]);
    sum.insert(0, head);

    const std::size_t first = std::min(sum.find_first_not_of('0'), sum.size());
    sum.erase(0, first);
    if (sum.size() < 12) sum.insert(0, 12 - sum.size(), '0');
    return sum;
}

std::vector<std::string> split_mac_list(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = line_break_length(text, pos);
        if (length == 0) {
            ++pos;
            continue;
        }
        lines.emplace_back(text.substr(start, pos - start));
        pos += length;
        start = pos;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

DecimalCounter::DecimalCounter(std::string_view digits) {
    if (!is_decimal_digits(digits))
        throw Failure("cannot count from '" + std::string(digits) + "': it is not a number");
    const std::size_t first = digits.find_first_not_of('0');
    digits_ = first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

void DecimalCounter::increment() {
    for (auto digit = digits_.rbegin(); digit != digits_.rend(); ++digit) {
        if (*digit != '9') {
            ++*digit;
            return;
        }
        *digit = '0';
    }
    digits_.insert(digits_.begin(), '1');
}

}  // namespace vn
