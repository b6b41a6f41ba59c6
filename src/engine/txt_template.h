// TXT template reader: P-value lines, comment lines and other lines into the settings table.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/report.h"

namespace vn {

// One line of the settings table: at most one key (a P name, "comment" or "blank") with
// its text. An entry without a key writes nothing but keeps its line number.
struct LineEntry {
    std::string key;  // empty: no key
    std::string text;
};

// The Ver 1 settings table `p_values`: line entries numbered from 1 without gaps, in line
// order. Keys are found through an index (the first line holding each key), so setting a
// value costs the same for a 30-line and a 3000-line template.
class PValues {
public:
    std::size_t size() const { return entries_.size(); }
    const LineEntry& line(std::size_t number) const { return entries_.at(number - 1); }
    const std::vector<LineEntry>& entries() const { return entries_; }
    // The text of the entry at a line number, for a run that puts values straight into it.
    std::string& text(std::size_t number) { return entries_.at(number - 1).text; }

    // Appends an entry under the next line number.
    void append(LineEntry entry);
    // Line number of the first entry holding the key, or 0.
    std::size_t find(std::string_view key) const;

private:
    friend void set_p_value(PValues& table, const std::string& key, const std::string& text);
    std::vector<LineEntry> entries_;
    std::unordered_map<std::string, std::size_t> first_line_;
};

// The XML escaping of every Ver 1 value: & < > ' " in that order, & unconditionally.
std::string xml_escape(std::string_view text);
void append_xml_escaped(std::string& out, std::string_view text);

// The account key pair selector `sign`: 1 for a line P35, 2 for P4060, 3 for P3060.
// Reading a template sets it by the last such line and leaves it alone otherwise.
//
// Reads the TXT template into the table. Returns nothing when the run must stop, after
// showing the reason through the reporter (the duplicate report and its status-line error,
// or the "Error:" report of text that is not UTF-8). A template that cannot be opened or
// read throws Failure.
std::optional<PValues> prepare_txt(const std::filesystem::path& template_file, int& sign,
                                   Reporter& reporter);

// The reading itself, on the template's bytes, for tests and fuzzing.
std::optional<PValues> read_txt_template(std::string_view bytes, int& sign, Reporter& reporter);

}  // namespace vn
