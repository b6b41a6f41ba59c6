// The rules about a run's inputs that the runs and the check share, each giving its finding: the
// header comment, the TXT template's texts, the CSV settings file's header and rows, a row's MAC.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/finding.h"
#include "engine/xml_text.h"

namespace vn {

class PValues;
class CsvSettingsReader;

// Ver 1 reads a TXT template of P values, Ver 2 an XML template of items.
enum class TemplateKind { ver1, ver2 };

// --- the header comment ---------------------------------------------------------------------

// The header comment's text when the header is empty.
inline constexpr std::string_view default_xml_header = "Vantrel XML Provisioning Configuration";

// A header an XML comment cannot hold (two hyphens in a row, a character XML forbids); an empty
// header gives the default header, which is fine.
std::optional<Finding> xml_header_problem(std::string_view header);

// --- what a Ver 1 device file can hold ----------------------------------------------------------

// Why the Ver 1 writer cannot put an entry's text into a device file as XML, or empty text when
// it can. The writer copies texts as they are held: a comment ("comment") may hold neither a
// character XML forbids nor "--"; a setting's value no such character; a blank line's text is
// never written. The XML escaping of values adds neither.
std::string ver1_text_problem(std::string_view key, std::string_view text);

// Every line of a TXT template's table whose text a device file cannot hold, in line order.
std::vector<Finding> template_text_problems(const PValues& table);

// A Name of XML 1.0 (fifth edition) over the UTF-8 text, without a colon (which would make a
// namespace prefix that no device file declares): what every Ver 1 column but "mac" must be,
// since it becomes an element of the device files.
bool is_xml_element_name(std::string_view name);

// --- the CSV settings file's header -------------------------------------------------------------

// How many items of a list a message names before it only counts the rest.
inline constexpr std::size_t items_named = 10;

// Positions (from 0) of the header's columns that have no name. Such a column, left empty, is
// what a trailing comma on every line makes: it is ignored. Text under it was meant for some
// setting that no name says, so a run stops there rather than guess.
std::vector<std::size_t> nameless_columns(const std::vector<std::string>& header);

// A column name (not "mac", not empty) that the device files of the template kind cannot hold:
// Ver 1 makes it an element name, Ver 2 an item's name attribute.
std::optional<Finding> column_name_problem(TemplateKind kind, std::string_view name);

// The header has no column named exactly "mac", so `row`, the first data row, has no MAC.
Finding no_mac_column_problem(std::size_t row);

// --- the CSV settings file's rows -------------------------------------------------------------

// Text in the nameless column at `column` (from 0) of the current row.
std::optional<Finding> nameless_column_problem(const CsvSettingsReader& csv, std::size_t column);

// A value the device file cannot hold. Ver 1 writes a column "comment" as a comment.
std::optional<Finding> csv_value_problem_of(TemplateKind kind, std::size_t row,
                                            std::string_view column, std::string_view field);
// The same, with a quick pass for plain ASCII outside a comment column, nearly every value: a
// run checks every value, so this stays well below the cost of writing it.
inline std::optional<Finding> csv_value_problem(TemplateKind kind, std::size_t row,
                                                std::string_view column, std::string_view field,
                                                bool comment_column) {
    if (!comment_column && skip_plain_xml_bytes(field) == field.size()) return std::nullopt;
    return csv_value_problem_of(kind, row, column, field);
}
// The same from the value's text_form, which a run takes once per value and also uses to write
// it: only a value of TextForm::other, or in a comment column, needs a closer look.
inline std::optional<Finding> csv_value_problem(TemplateKind kind, std::size_t row,
                                                std::string_view column, std::string_view field,
                                                bool comment_column, TextForm form) {
    if (!comment_column && form != TextForm::other) return std::nullopt;
    return csv_value_problem_of(kind, row, column, field);
}
// Whether Ver 1 writes a column of this name as a comment.
inline bool is_comment_column(TemplateKind kind, std::string_view name) {
    return kind == TemplateKind::ver1 && name == "comment";
}

// The MAC of a row (normalise_mac) cannot name its device file or stand in it: empty, a number
// a spreadsheet rewrote (is_spreadsheet_number), a character a file name cannot hold, a
// character XML forbids.
std::optional<Finding> row_mac_problem(std::size_t row, std::string_view mac);

// A quoted field of the current row that runs over lines, one of which, read as a row of its
// own, has a MAC (in any written form) in the column "mac": the field's opening quote has no
// partner and took the rows of other devices as its text. A field over several lines without
// such a line (a certificate, a note of several lines) is fine.
std::optional<Finding> swallowed_rows_problem(const CsvSettingsReader& csv);

// A row whose MAC, after its written forms are taken, is not 12 hexadecimal digits: its device
// file is written, named after the text, and the run says so when it is done.
struct NamedRow {
    std::size_t row;
    std::string mac;
};
// The run's warning about the first of such rows (ten are named) and how many there were.
Finding names_not_macs_warning(const std::vector<NamedRow>& first, std::size_t count);

// The columns (of a Ver 2 CSV settings file) that name an item the template has only below a
// config's child: no column reaches such an item, so a run leaves it as the template has it and
// appends an item of that name to the first config. One finding for all of them, with the line
// of each item; nothing when there are none.
std::optional<Finding> nested_item_columns(const xmlDoc& doc,
                                           const std::vector<std::string>& header,
                                           Severity severity);

// A value with white space at its start or end (written as it stands, where a phone may not
// expect it, as in a password): whether it has some.
bool has_outer_white_space(std::string_view value);
// The check's note about such values of one column: how many, the first rows; never the values.
Finding outer_white_space_note(std::string_view column, std::size_t count,
                               const std::vector<std::size_t>& first_rows);

// The check's note for a manual run that empties the template's value of an account key: its
// starting field (the window's name for it) is empty, so every device gets the key empty.
Finding emptied_key_note(std::string_view key, std::string_view starting_field);

// The MAC of `row` names the same device file as the MAC of `earlier_row`: the later row
// would silently replace the earlier row's file.
Finding duplicate_mac_problem(std::size_t earlier_row, std::size_t row, std::string_view mac);

}  // namespace vn
