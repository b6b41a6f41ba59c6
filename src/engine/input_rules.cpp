// The rules about a run's inputs that the runs and the check share, each giving its finding.
#include "engine/input_rules.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/csv_settings.h"
#include "engine/mac.h"
#include "engine/paths.h"
#include "engine/text.h"
#include "engine/txt_template.h"
#include "engine/xml_template.h"

namespace vn {

namespace {

std::string row_place(std::size_t row) {
    return "row " + std::to_string(row);
}

// A row without a MAC, whether its field is empty or the header has no column "mac".
std::string no_mac_text(std::size_t row) {
    return "Row " + std::to_string(row) +
           " in CSV file has no MAC address. Please add a MAC address for it and retry.";
}

// NameStartChar of XML 1.0 (fifth edition), without the colon.
bool is_name_start_char(long c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

// NameChar of XML 1.0 (fifth edition), without the colon.
bool is_name_char(long c) {
    return is_name_start_char(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

std::optional<Finding> xml_header_problem(std::string_view header) {
    const std::string problem = comment_text_problem(header);
    if (problem.empty()) return std::nullopt;
    Finding finding{Rule::xml_header, Severity::problem, "The XML header " + problem + "."};
    finding.value = std::string(header);
    finding.detail = problem;
    return finding;
}

std::string ver1_text_problem(std::string_view key, std::string_view text) {
    if (key.empty() || key == "blank") return {};  // nothing of it is written
    if (key == "comment") return comment_text_problem(text);
    return xml_text_problem(text);
}

std::vector<Finding> template_text_problems(const PValues& table) {
    std::vector<Finding> problems;
    std::size_t number = 0;
    for (const LineEntry& entry : table.entries()) {
        ++number;
        const std::string problem = ver1_text_problem(entry.key, entry.text);
        if (problem.empty()) continue;
        Finding finding{
            Rule::template_text, Severity::problem,
            "Line " + std::to_string(number) + " of the configuration template: " +
                (entry.key == "comment" ? "the comment " : "the value of " + entry.key + " ") +
                problem + "."};
        finding.line = number;
        problems.push_back(std::move(finding));
    }
    return problems;
}

bool is_xml_element_name(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t pos = 0; pos < name.size();) {
        const bool first = pos == 0;
        const long c = next_code_point(name, pos);
        if (c < 0 || !(first ? is_name_start_char(c) : is_name_char(c))) return false;
    }
    return true;
}

std::vector<std::size_t> nameless_columns(const std::vector<std::string>& header) {
    std::vector<std::size_t> nameless;
    for (std::size_t column = 0; column < header.size(); ++column)
        if (header[column].empty()) nameless.push_back(column);
    return nameless;
}

std::optional<Finding> column_name_problem(TemplateKind kind, std::string_view name) {
    std::string text;
    if (kind == TemplateKind::ver1) {
        if (is_xml_element_name(name)) return std::nullopt;
        text = "The CSV column \"" + visible(name, Escapes::code_points) +
               "\" is not a valid XML element name, so it cannot become a setting of the device "
               "files.";
    } else {
        const std::string problem = xml_text_problem(name);
        if (problem.empty()) return std::nullopt;
        text = "The CSV column \"" + visible(name, Escapes::code_points) + "\" " + problem +
               ", so it cannot name an item of the device files.";
    }
    Finding finding{kind == TemplateKind::ver1 ? Rule::column_element_name : Rule::column_name_text,
                    Severity::problem, std::move(text)};
    finding.value = std::string(name);
    return finding;
}

Finding no_mac_column_problem(std::size_t row) {
    Finding finding{Rule::no_mac_column, Severity::problem, no_mac_text(row)};
    finding.row = row;
    return finding;
}

std::optional<Finding> nameless_column_problem(const CsvSettingsReader& csv, std::size_t column) {
    const std::string_view field = csv.field_at(column);
    if (field.empty()) return std::nullopt;
    Finding finding{Rule::nameless_column, Severity::problem,
                    "Column " + std::to_string(column + 1) +
                        " of the CSV settings file has no name, but row " +
                        std::to_string(csv.row_number()) +
                        " holds text in it. Please give the column its name or empty it."};
    finding.value = std::string(field);
    finding.row = csv.row_number();
    finding.line = column + 1;
    return finding;
}

std::optional<Finding> csv_value_problem_of(TemplateKind kind, std::size_t row,
                                            std::string_view column, std::string_view field) {
    const std::string problem =
        kind == TemplateKind::ver1 ? ver1_text_problem(column, field) : xml_text_problem(field);
    if (problem.empty()) return std::nullopt;
    Finding finding{Rule::csv_value, Severity::problem,
                    "Row " + std::to_string(row) +
                        " of the CSV settings file: the value in column \"" +
                        visible(column, Escapes::code_points) + "\" " + problem + "."};
    finding.value = std::string(column);
    finding.detail = problem;
    finding.row = row;
    return finding;
}

std::optional<Finding> row_mac_problem(std::size_t row, std::string_view mac) {
    if (mac.empty()) {
        Finding finding{Rule::empty_mac, Severity::problem, no_mac_text(row)};
        finding.row = row;
        return finding;
    }
    if (is_spreadsheet_number(mac)) {
        Finding finding{Rule::mac_number, Severity::problem,
                        "Row " + std::to_string(row) + " of the CSV settings file: the MAC \"" +
                            visible(mac, Escapes::nul) +
                            "\" is a number a spreadsheet rewrote, not 12 hexadecimal digits. "
                            "Please format the column as text, type the MAC again and retry."};
        finding.value = std::string(mac);
        finding.row = row;
        return finding;
    }
    if (std::string problem = mac_file_name_problem(mac); !problem.empty()) {
        Finding finding{Rule::mac_file_name, Severity::problem, std::move(problem), row_place(row)};
        finding.value = std::string(mac);
        finding.row = row;
        return finding;
    }
    return csv_value_problem(TemplateKind::ver2, row, "mac", mac, false);
}

namespace {

// The field at `column` of one physical line of CSV text, with the file's quoting (a quote
// that does not close on this line runs to its end).
std::string_view field_of_line(std::string_view line, char separator, std::size_t column,
                               std::string& scratch) {
    std::size_t pos = 0;
    for (std::size_t index = 0;; ++index) {
        scratch.clear();
        if (pos < line.size() && line[pos] == '"') {
            ++pos;
            while (pos < line.size()) {
                if (line[pos] == '"') {
                    if (pos + 1 < line.size() && line[pos + 1] == '"') {
                        scratch += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                scratch += line[pos++];
            }
        }
        const std::size_t end = std::min(line.find(separator, pos), line.size());
        scratch.append(line.substr(pos, end - pos));
        if (index == column) return scratch;
        if (end == line.size()) return {};
        pos = end + 1;
    }
}

std::size_t line_breaks(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++count;
    }
    return count;
}

}  // namespace

std::optional<Finding> swallowed_rows_problem(const CsvSettingsReader& csv) {
    const std::size_t mac_column = csv.mac_column();
    if (mac_column == CsvSettingsReader::npos || csv.last_line() == csv.first_line())
        return std::nullopt;
    std::size_t line = csv.first_line();  // where the field being looked at begins
    std::string scratch;
    for (std::size_t column = 0; column < csv.header().size(); ++column) {
        const std::string_view field = csv.field_at(column);
        const std::size_t breaks = line_breaks(field);
        if (breaks == 0) continue;
        // Every line after a line break would have been a row of its own.
        std::size_t number = line;
        for (std::size_t start = field.find_first_of("\r\n"); start != std::string_view::npos;) {
            start += field.compare(start, 2, "\r\n") == 0 ? 2 : 1;
            ++number;
            const std::size_t end = std::min(field.find_first_of("\r\n", start), field.size());
            const std::string mac = normalise_mac(field_of_line(
                field.substr(start, end - start), csv.separator(), mac_column, scratch));
            if (is_valid_mac(mac)) {
                Finding finding{Rule::swallowed_rows, Severity::problem,
                                "Row " + std::to_string(csv.row_number()) +
                                    " of the CSV settings file: the field in column \"" +
                                    visible(csv.header()[column], Escapes::code_points) +
                                    "\" begins with a double quote that has no partner, so it "
                                    "runs on over " +
                                    (breaks == 1 ? "line " + std::to_string(line + 1) +
                                                       ", which holds the row of another device"
                                                 : "lines " + std::to_string(line + 1) + " to " +
                                                       std::to_string(line + breaks) +
                                                       ", which hold the rows of other devices") +
                                    " (the MAC " + mac + " on line " + std::to_string(number) +
                                    "). Please remove the stray quote or close it, and retry."};
                finding.value = csv.header()[column];
                finding.row = csv.row_number();
                finding.line = number;
                return finding;
            }
            start = end == field.size() ? std::string_view::npos : end;
        }
        line += breaks;
    }
    return std::nullopt;
}

Finding names_not_macs_warning(const std::vector<NamedRow>& first, std::size_t count) {
    std::string rows;
    for (const NamedRow& named : first)
        rows += (rows.empty() ? "" : ", ") + std::string("row ") + std::to_string(named.row) +
                " (" + device_file_name(visible(named.mac)) + ")";
    if (count > first.size()) rows += " and " + std::to_string(count - first.size()) + " more";
    Finding finding{Rule::names_not_macs, Severity::warning,
                    std::to_string(count) +
                        (count == 1 ? " device file is named by a text that is not a MAC: "
                                    : " device files are named by texts that are not MACs: ") +
                        rows + "."};
    finding.row = count;
    return finding;
}

std::optional<Finding> nested_item_columns(const xmlDoc& doc,
                                           const std::vector<std::string>& header,
                                           Severity severity) {
    std::unordered_set<std::string> direct;
    std::unordered_map<std::string, long> nested;  // name -> line of its first item
    for (xmlNode* node = xmlDocGetRootElement(&doc); node; node = next_element(node)) {
        if (!is_element_named(node, "item")) continue;
        bool present = false;
        std::string name = attribute_text(node, "name", present);
        if (name.empty()) continue;
        if (is_config_item(node))
            direct.insert(std::move(name));
        else
            nested.emplace(std::move(name), xmlGetLineNo(node));
    }
    std::vector<std::pair<std::string, long>> columns;
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : header) {
        if (name == "mac" || direct.count(name) || !seen.insert(name).second) continue;
        if (const auto item = nested.find(name); item != nested.end())
            columns.emplace_back(name, item->second);
    }
    if (columns.empty()) return std::nullopt;
    std::string named;
    for (std::size_t i = 0; i < columns.size() && i < items_named; ++i)
        named += (i ? ", \"" : "\"") + visible(columns[i].first, Escapes::code_points) +
                 "\" (line " + std::to_string(columns[i].second) + ")";
    if (columns.size() > items_named)
        named += " and " + std::to_string(columns.size() - items_named) + " more";
    const bool one = columns.size() == 1;
    Finding finding{
        Rule::nested_item_column, severity,
        (one ? std::string("The CSV column ") : std::to_string(columns.size()) + " CSV columns ") +
            named + (one ? " names an item" : " name items") +
            " that is not directly in a config, so no column reaches " + (one ? "it" : "them") +
            ": every device file has " + (one ? "that item" : "those items") +
            " as the template has it, and another item of the name appended to the "
            "first config."};
    finding.row = columns.size();
    return finding;
}

bool has_outer_white_space(std::string_view value) {
    if (value.empty()) return false;
    const auto ascii_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    if (ascii_space(value.front()) || ascii_space(value.back())) return true;
    // Unicode white space (a no-break space) begins and ends beyond ASCII.
    if (static_cast<unsigned char>(value.front()) < 0x80 &&
        static_cast<unsigned char>(value.back()) < 0x80)
        return false;
    return trim_white_space(value).size() != value.size();
}

Finding outer_white_space_note(std::string_view column, std::size_t count,
                               const std::vector<std::size_t>& first_rows) {
    std::string rows;
    for (const std::size_t row : first_rows)
        rows += (rows.empty() ? "" : ", ") + std::to_string(row);
    if (count > first_rows.size()) rows += ", ...";
    const bool one = count == 1;
    Finding finding{Rule::outer_white_space, Severity::note,
                    "column \"" + visible(column) + "\": " + std::to_string(count) +
                        (one ? " value has" : " values have") + " white space at " +
                        (one ? "its" : "their") + " start or end (row" + (one ? " " : "s ") + rows +
                        "), which is written as it stands; remove it unless the phone should get "
                        "it"};
    finding.value = std::string(column);
    finding.row = count;
    return finding;
}

Finding emptied_key_note(std::string_view key, std::string_view starting_field) {
    Finding finding{Rule::emptied_key, Severity::note,
                    "the template gives " + std::string(key) + " a value, but without a " +
                        std::string(starting_field) + " every device gets an empty " +
                        std::string(key) + ": fill in the " + std::string(starting_field) +
                        " to count from, or leave the value out of the template"};
    finding.value = std::string(key);
    return finding;
}

Finding duplicate_mac_problem(std::size_t earlier_row, std::size_t row, std::string_view mac) {
    Finding finding{Rule::duplicate_mac, Severity::problem,
                    "Rows " + std::to_string(earlier_row) + " and " + std::to_string(row) +
                        " in CSV file have the same MAC address \"" + visible(mac) +
                        "\", so both would write " + device_file_name(mac) +
                        ". Please correct one of them and retry."};
    finding.value = std::string(mac);
    finding.row = row;
    finding.line = earlier_row;
    return finding;
}

}  // namespace vn
