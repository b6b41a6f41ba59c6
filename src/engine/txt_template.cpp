// TXT template reader: P-value lines, comment lines and other lines into the settings table.
#include "engine/txt_template.h"

#include <array>
#include <cstdio>
#include <utility>

#include "engine/paths.h"
#include "engine/text.h"

namespace vn {

void PValues::set_p_value(const std::string& key, std::string_view text) {
    if (const auto found = first_line_.find(key); found != first_line_.end()) {
        entries_[found->second - 1].text.assign(text);
        return;
    }
    append(LineEntry{key, std::string(text)});
}

void PValues::append(LineEntry entry) {
    entries_.push_back(std::move(entry));
    const LineEntry& added = entries_.back();
    // Only the first line holding a key is ever set, so a later one is not indexed.
    if (!added.key.empty()) first_line_.emplace(added.key, entries_.size());
}

std::size_t PValues::find(std::string_view key) const {
    const auto found = first_line_.find(std::string(key));
    return found == first_line_.end() ? 0 : found->second;
}

void append_xml_escaped(std::string& out, std::string_view text, bool carriage_returns) {
    // One pass gives the same result as the five substitutions one after the other, "&"
    // first: no replacement holds a character that a later substitution would touch except
    // "&", and that one is handled first in the sequence, so each input character maps to
    // its own escape exactly once. Runs of other characters are copied whole.
    static constexpr auto five = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : std::string_view("&<>'\"")) table[c] = true;
        return table;
    }();
    static constexpr auto six = [] {
        std::array<bool, 256> table = five;
        table['\r'] = true;
        return table;
    }();
    const std::array<bool, 256>& special = carriage_returns ? six : five;
    std::size_t start = 0;
    for (;;) {
        std::size_t found = start;
        while (found < text.size() && !special[static_cast<unsigned char>(text[found])]) ++found;
        out.append(text.data() + start, found - start);
        if (found == text.size()) return;
        switch (text[found]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += "&quot;";
                break;
        }
        start = found + 1;
    }
}

void PValues::set_escaped_text(std::size_t number, std::string_view value) {
    std::string& text = entries_.at(number - 1).text;
    text.clear();
    append_xml_escaped(text, value, true);
}

AccountKeys account_keys(AccountPair sign) {
    switch (sign) {
        case AccountPair::p4060:
            return {"P4060", "P4090"};
        case AccountPair::p3060:
            return {"P3060", "P3090"};
        default:
            return {"P35", "P36"};
    }
}

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    append_xml_escaped(out, text);
    return out;
}

namespace {

bool is_trimmed_byte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view line) {
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && is_trimmed_byte(line[begin])) ++begin;
    while (end > begin && is_trimmed_byte(line[end - 1])) --end;
    return line.substr(begin, end - begin);
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

struct PValueLine {
    std::string_view name;
    std::string_view value;
};

// "P", 1 to 5 ASCII digits, spaces, "=", spaces, then the value up to the first CR.
// Testing the raw line gives the same answer as testing it after the XML escaping: the
// escaping touches none of "P", digits, space and "=", and turns a character that breaks
// the shape into one that breaks it at the same place. Only the value changes, and the
// caller escapes that.
std::optional<PValueLine> p_value_shape(std::string_view line) {
    if (line.empty() || line[0] != 'P') return std::nullopt;
    std::size_t i = 1;
    while (i < line.size() && is_ascii_digit(line[i])) ++i;
    const std::size_t digits = i - 1;
    if (digits < 1 || digits > 5) return std::nullopt;
    const std::string_view name = line.substr(0, i);
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size() || line[i] != '=') return std::nullopt;
    ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    std::string_view value = line.substr(i);
    // Lines are already split at every CR; this keeps the value rule whole on its own.
    value = value.substr(0, value.find('\r'));
    return PValueLine{name, value};
}

// Removes every "#" and space from both ends; tabs and all other bytes stay.
std::string_view comment_text(std::string_view line) {
    const std::size_t begin = line.find_first_not_of("# ");
    if (begin == std::string_view::npos) return {};
    const std::size_t end = line.find_last_not_of("# ");
    return line.substr(begin, end - begin + 1);
}

// Splits at LF, CR LF and a lone CR; the line end is not part of the line. A last line
// without a line end is a line too; an empty file has no lines.
class LineSplitter {
public:
    explicit LineSplitter(std::string_view bytes) : bytes_(bytes) {}
    bool next(std::string_view& line) {
        if (pos_ >= bytes_.size()) return false;
        const std::size_t end = bytes_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) {
            line = bytes_.substr(pos_);
            pos_ = bytes_.size();
            return true;
        }
        line = bytes_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (bytes_[end] == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

std::string hex_byte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", byte);
    return text;
}

Finding not_utf8(std::size_t line_number, std::string_view what, std::string_view text,
                 std::size_t bad) {
    const std::string detail = "line " + std::to_string(line_number) + ": invalid UTF-8 byte " +
                               hex_byte(static_cast<unsigned char>(text[bad])) + " at byte " +
                               std::to_string(bad + 1) + " of the " + std::string(what);
    Finding finding{Rule::template_not_utf8, Severity::problem,
                    "Please check your configuration template if any string is not in UTF-8.\n"
                    "\nDetail info:\n" +
                        detail};
    finding.report_title = "Error:";
    finding.line = line_number;
    return finding;
}

struct Occurrences {
    std::string name;
    std::vector<std::size_t> lines;
};

}  // namespace

std::vector<SettingLookAlike> setting_look_alikes(std::string_view bytes) {
    std::vector<SettingLookAlike> found;
    LineSplitter lines(bytes);
    std::string_view raw;
    std::size_t number = 0;
    while (lines.next(raw)) {
        ++number;
        const std::string_view line = trim(raw);
        if (line.empty() || (line[0] != 'P' && line[0] != 'p') || p_value_shape(line)) continue;
        std::size_t i = 1;
        const auto skip_blanks = [&] {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        };
        skip_blanks();
        const std::size_t digits_start = i;
        while (i < line.size() && is_ascii_digit(line[i])) ++i;
        const std::size_t digits = i - digits_start;
        skip_blanks();
        if (digits == 0 || i == line.size() || (line[i] != '=' && line[i] != ':')) continue;
        std::string reason;
        if (line[0] == 'p')
            reason = "a P name begins with a capital \"P\"";
        else if (digits_start != 1)
            reason = "nothing may stand between \"P\" and its digits";
        else if (digits > 5)
            reason = "a P name has 1 to 5 digits";
        else if (line[i] == ':')
            reason = "a setting is written with \"=\", not \":\"";
        else
            reason = "only spaces may stand before \"=\", not tabs";
        found.push_back({number, std::string(line), std::move(reason)});
    }
    return found;
}

bool looks_like_xml_document(std::string_view bytes, const PValues& table) {
    for (const LineEntry& entry : table.entries())
        if (!entry.key.empty() && entry.key != "comment" && entry.key != "blank") return false;
    bytes = without_byte_order_mark(bytes);
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || bytes[start] != '<' || start + 1 == bytes.size())
        return false;
    const char next = bytes[start + 1];
    return next == '?' || next == '!' || (next >= 'a' && next <= 'z') ||
           (next >= 'A' && next <= 'Z') || next == '_';
}

TxtTemplate read_txt_template(std::string_view bytes, AccountPair sign) {
    TxtTemplate result;
    result.sign = sign;
    PValues table;
    std::vector<Occurrences> occurrences;  // in the order the names are first met
    std::unordered_map<std::string, std::size_t> occurrence_index;

    // An editor's byte-order mark would otherwise start the first line and hide its P name.
    LineSplitter lines(without_byte_order_mark(bytes));
    std::string_view raw;
    std::size_t line_number = 0;
    while (lines.next(raw)) {
        ++line_number;
        const std::string_view line = trim(raw);
        LineEntry entry;
        if (!line.empty() && line[0] == 'P') {
            if (const auto p_value = p_value_shape(line)) {
                const std::size_t bad = first_invalid_utf8(p_value->value);
                if (bad != std::string_view::npos) {
                    result.problem = not_utf8(line_number, "value", p_value->value, bad);
                    return result;
                }
                entry.key = std::string(p_value->name);
                entry.text = xml_escape(p_value->value);
                const auto [it, added] = occurrence_index.emplace(entry.key, occurrences.size());
                if (added) occurrences.push_back({entry.key, {}});
                occurrences[it->second].lines.push_back(line_number);
                if (entry.key == "P35")
                    result.sign = AccountPair::p35;
                else if (entry.key == "P4060")
                    result.sign = AccountPair::p4060;
                else if (entry.key == "P3060")
                    result.sign = AccountPair::p3060;
            }
        } else if (!line.empty() && line[0] == '#') {
            const std::string_view text = comment_text(line);
            if (!text.empty()) {
                const std::size_t bad = first_invalid_utf8(text);
                if (bad != std::string_view::npos) {
                    result.problem = not_utf8(line_number, "comment", text, bad);
                    return result;
                }
                entry.key = "comment";
                entry.text = std::string(text);
            }
        } else {
            entry.key = "blank";
        }
        table.append(std::move(entry));
    }

    std::string duplicates;
    for (const Occurrences& name : occurrences) {
        if (name.lines.size() < 2) continue;
        duplicates += "  " + name.name + " appears in lines ";
        for (std::size_t i = 0; i < name.lines.size(); ++i) {
            if (i) duplicates += ", ";
            duplicates += std::to_string(name.lines[i]);
        }
        duplicates += '\n';
    }
    if (duplicates.empty()) {
        if (looks_like_xml_document(bytes, table)) {
            result.problem = Finding{Rule::template_is_xml, Severity::problem,
                                     std::string(msg::txt_template_is_xml)};
            return result;
        }
        result.table = std::move(table);
        return result;
    }

    Finding finding{Rule::template_duplicates, Severity::problem,
                    "Found duplicate P values in the configuration template:\n\n" + duplicates +
                        "\nPlease check the configuration template and remove duplicate P value "
                        "definitions."};
    finding.report_title = "Error: Found duplicate P values";
    finding.follow_up =
        "The configuration template contains duplicate P value definitions, please check and fix "
        "it.";
    result.problem = std::move(finding);
    return result;
}

TxtTemplate prepare_txt(const std::filesystem::path& template_file, AccountPair sign) {
    const std::string bytes = read_file(template_file);
    return read_txt_template(bytes, sign);
}

}  // namespace vn
