// MAC address rules, numeric field checks and the counting SIP account IDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vn {

// Exactly 12 characters, each 0-9, a-f or A-F.
bool is_valid_mac(std::string_view text);
// The 48-bit number of a valid MAC (is_valid_mac), or nothing for any other text: one look at a
// row's MAC for both its rules and the set of the run's devices.
std::optional<std::uint64_t> mac_number(std::string_view text);
// The 12 hexadecimal digits of a MAC written the way device labels and network tools write
// it: 00:1A:2B:3C:4D:5E, 00-1a-2b-3c-4d-5e (one separator throughout) or 001a.2b3c.4d5e, in
// the letter case typed. Any other text is returned as it stands.
std::string mac_digits(std::string_view text);
// A MAC as a CSV settings file or a line of the MAC list gives it, made into the MAC text
// that names the device file and fills its mac element: white space around it dropped
// (trim_white_space), then mac_digits. Every run and the check use this one form.
std::string normalise_mac(std::string_view text);
// Whether device file names must also be names Windows accepts.
#ifdef _WIN32
inline constexpr bool windows_file_names = true;
#else
inline constexpr bool windows_file_names = false;
#endif
// The status-line error for a MAC that cannot name a device file (a slash, a backslash or
// a NUL would put the file elsewhere or cut its name short; with `windows_names`, also a
// character Windows refuses in a file name), or empty text when it can.
std::string mac_file_name_problem(std::string_view mac, bool windows_names = windows_file_names);
// How a MAC from a CSV settings file, after normalise_mac, that is not 12 hexadecimal
// digits is written wrong, with the fix, as the check notes it (dropped leading zeros, a
// spreadsheet's number form, separators that make no written form).
std::string mac_form_note(std::string_view mac);
// A MAC text that a spreadsheet made a number of: decimal digits only, perhaps with a decimal
// point or comma and an exponent ("3048123447", "1.12233E+11", "1,12233E+11"), and not the 12
// digits of a MAC. Its leading zeros, or its last digits, are gone: no file can be named right.
bool is_spreadsheet_number(std::string_view mac);
// One or more ASCII digits whose value is 1 to 99999 (leading zeros allowed); the value.
std::optional<unsigned> parse_units(std::string_view text);
// Non-empty and every character an ASCII digit.
bool is_decimal_digits(std::string_view text);

// The MAC read as hexadecimal (either case) plus the step, in lower-case hexadecimal with
// at least 12 digits (13 past ffffffffffff). The MAC must pass is_valid_mac or be an
// earlier successor.
std::string mac_successor(std::string_view mac, unsigned step);

// The lines of a typed MAC list: split at LF, CR, CR LF (one break), VT, FF, U+001C,
// U+001D, U+001E, U+0085, U+2028 and U+2029 (text in UTF-8); a break at the very end does
// not start a further line. Lines are returned as they stand, untrimmed.
std::vector<std::string> split_mac_list(std::string_view text);

// The MACs of the devices of one run, by the device file each names: MACs equal but for letter
// case are one device, and a second one would silently replace the first one's file. Memory
// stays small for any number of devices: twelve hexadecimal digits, the usual form, are kept
// as a 48-bit number in an open-addressing table (8 bytes a slot, 4 more with rows); any other
// text is kept as a string.
class DeviceMacs {
public:
    // With `remember_rows`, each MAC keeps the row (or list position) it was added with.
    explicit DeviceMacs(bool remember_rows = false) : remember_rows_(remember_rows) {}
    // Adds the MAC of `row`. Nothing when no MAC added before names the same device file;
    // else the row of that earlier MAC, or 0 when rows are not remembered.
    std::optional<std::size_t> insert(std::string_view mac, std::size_t row);
    // The same for a valid MAC by its number (mac_number).
    std::optional<std::size_t> insert(std::uint64_t number, std::size_t row);
    std::size_t size() const { return count_ + others_.size(); }
    // Whether a MAC added before names the same device file.
    bool contains(std::string_view mac) const;

private:
    void grow();

    bool remember_rows_;
    std::vector<std::uint64_t> slots_;  // 0: empty; else the MAC's number plus 1
    std::vector<std::uint32_t> rows_;   // beside slots_, when rows are remembered
    std::size_t count_ = 0;             // slots in use
    std::unordered_map<std::string, std::size_t> others_;  // lower-case text -> row
};

// A non-negative whole number of any size, written in decimal, that counts up by one.
class DecimalCounter {
public:
    // From decimal digits (is_decimal_digits); leading zeros are dropped.
    explicit DecimalCounter(std::string_view digits);
    const std::string& text() const { return digits_; }
    void increment();

private:
    std::string digits_;
};

}  // namespace vn
