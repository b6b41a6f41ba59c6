// TXT template reader: P-value lines, comment lines and other lines into the settings table.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/finding.h"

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

    // Appends an entry under the next line number.
    void append(LineEntry entry);
    // Line number of the first entry holding the key, or 0.
    std::size_t find(std::string_view key) const;

    // Puts one setting into the table: the first line entry holding the key gets the text;
    // without one, a new entry holding only the key is appended under the next line number.
    void set_p_value(const std::string& key, std::string_view text);
    // The text of the entry at a line number: a CSV value XML-escaped (append_xml_escaped, and
    // a carriage return as "&#13;"), for a run that puts values straight into the entries it
    // found once.
    void set_escaped_text(std::size_t number, std::string_view value);
    // The same for a value that escaping leaves as it stands (TextForm::verbatim): copied.
    void set_verbatim_text(std::size_t number, std::string_view value) {
        entries_.at(number - 1).text.assign(value);
    }

private:
    std::vector<LineEntry> entries_;
    std::unordered_map<std::string, std::size_t> first_line_;
};

// The XML escaping of every Ver 1 value: & < > ' " in that order, & unconditionally.
std::string xml_escape(std::string_view text);
// The same appended to `out`. With `carriage_returns`, a carriage return also becomes "&#13;":
// a reader turns a raw one into a line feed, and a CSV value (a quoted field over lines saved
// with CR LF) keeps it only so.
void append_xml_escaped(std::string& out, std::string_view text, bool carriage_returns = false);

// The account key pair selector `sign`: which two P names the manual settings fill with the
// SIP user ID and the SIP authenticate ID. A template selects a pair by its last line that
// defines P35, P4060 or P3060; one that defines none keeps the pair selected before it (the
// window keeps it from run to run; none and p35 both give P35 and P36).
enum class AccountPair { none = 0, p35 = 1, p4060 = 2, p3060 = 3 };

// The two keys of the table that receive a manual run's SIP user ID and SIP authenticate ID.
struct AccountKeys {
    std::string user_id;
    std::string auth_id;
};
AccountKeys account_keys(AccountPair sign);

namespace msg {
inline constexpr std::string_view txt_template_is_xml =
    "The configuration template looks like an XML document, not a TXT template: select Ver 2 "
    "XML Template for it.";
}

// An XML document given as a TXT template: its first text is markup ("<?xml", "<!--", an
// element) and no line is a P value. Read as Ver 1, every line of it would become an empty
// line and every device file would lose the template's settings.
bool looks_like_xml_document(std::string_view bytes, const PValues& table);

// A line that looks like a setting but is not read as one ("P 47 = x", "P270 : x",
// "p36 = 1", a P name of six digits, a tab before "="), with why, for the check.
struct SettingLookAlike {
    std::size_t line;    // from 1
    std::string text;    // the trimmed line
    std::string reason;  // what the reader needs instead
};
std::vector<SettingLookAlike> setting_look_alikes(std::string_view bytes);

// A TXT template as read: its settings table, and the pair it leaves selected.
struct TxtTemplate {
    // Nothing when the run must stop, for the reason in `problem`.
    std::optional<PValues> table;
    // Set by the lines read, also when the reading stopped part way.
    AccountPair sign = AccountPair::none;
    // Why there is no table: the duplicate report (with its status-line follow-up), the "Error:"
    // report of text that is not UTF-8, or an XML document given as TXT template.
    std::optional<Finding> problem;
};

// Reads the TXT template into the table. `sign` is the pair selected before; the result's pair
// is that, or the one the template's lines select. A template that cannot be opened or read
// throws Failure.
TxtTemplate prepare_txt(const std::filesystem::path& template_file, AccountPair sign);

// The reading itself, on the template's bytes, for tests and fuzzing. A UTF-8 byte-order mark
// at the very start is dropped.
TxtTemplate read_txt_template(std::string_view bytes, AccountPair sign);

}  // namespace vn
