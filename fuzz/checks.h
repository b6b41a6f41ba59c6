// What each fuzz target checks on one input; the regression tests run the same checks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/csv_settings.h"
#include "engine/input_rules.h"
#include "engine/text.h"
#include "engine/txt_template.h"
#include "engine/ver1_document.h"
#include "engine/ver2_document.h"
#include "engine/xml_template.h"

namespace vn::fuzz {

// Each check returns what broke, or empty text when the input was handled soundly. An input
// that the program rejects with a Failure or a finding is handled soundly; a crash, a leak,
// undefined behaviour or an exception of any other kind is a finding in itself.

inline bool is_utf8(std::string_view text) {
    return first_invalid_utf8(text) == std::string_view::npos;
}

// Why a device file is not well-formed XML, as libxml2 reads it, or empty text.
inline std::string well_formed_problem(const std::string& device_file) {
    const ParsedXml parsed = parse_xml_template(device_file);
    return parsed.doc ? std::string()
                      : "a device file that is not well-formed XML: " + parsed.error;
}

// --- CSV settings file -------------------------------------------------------------------

// Everything a reader gives for one input, to compare readers that scan in different pieces.
struct CsvOutcome {
    std::vector<std::string> header;
    std::size_t mac_column = CsvSettingsReader::npos;
    std::vector<std::size_t> row_numbers;
    std::vector<std::vector<std::string>> rows;  // the field of every header column
    std::vector<std::string> macs;
    std::vector<std::uint64_t> bytes_read;  // after each row
    std::string failure;

    bool operator==(const CsvOutcome& other) const {
        return header == other.header && mac_column == other.mac_column &&
               row_numbers == other.row_numbers && rows == other.rows && macs == other.macs &&
               bytes_read == other.bytes_read && failure == other.failure;
    }
};

inline CsvOutcome read_csv(std::string_view bytes, std::size_t piece) {
    CsvOutcome out;
    try {
        CsvSettingsReader reader(bytes, "settings.csv", piece);
        out.header = reader.header();
        out.mac_column = reader.mac_column();
        while (reader.next_row()) {
            out.row_numbers.push_back(reader.row_number());
            std::vector<std::string> fields;
            for (std::size_t column = 0; column < out.header.size(); ++column)
                fields.emplace_back(reader.field(column));
            out.rows.push_back(std::move(fields));
            out.macs.emplace_back(reader.mac());
            out.bytes_read.push_back(reader.bytes_read());
        }
    } catch (const Refused& refused) {  // not UTF-8, a quote that never closes
        out.failure = refused.what();
    } catch (const Failure& failure) {
        out.failure = failure.what();
    }
    return out;
}

inline std::string check_csv(std::string_view input) {
    const CsvOutcome whole = read_csv(input, CsvSettingsReader::default_buffer_bytes);

    if (!whole.failure.empty() && whole.failure.find("'settings.csv'") == std::string::npos)
        return "a failure that does not name the file: " + whole.failure;
    for (const std::string& name : whole.header)
        if (!is_utf8(name)) return "a column name that is not UTF-8 was accepted";
    if (whole.mac_column != CsvSettingsReader::npos) {
        if (whole.mac_column >= whole.header.size() || whole.header[whole.mac_column] != "mac")
            return "the MAC column is not a column named mac";
        for (std::size_t i = whole.mac_column + 1; i < whole.header.size(); ++i)
            if (whole.header[i] == "mac") return "the MAC column is not the later one";
    } else if (std::find(whole.header.begin(), whole.header.end(), "mac") != whole.header.end()) {
        return "a column named mac was not found";
    }
    std::size_t previous = 1;
    std::uint64_t read_before = 0;
    for (std::size_t r = 0; r < whole.rows.size(); ++r) {
        if (whole.row_numbers[r] <= previous) return "row numbers do not increase";
        previous = whole.row_numbers[r];
        if (whole.bytes_read[r] <= read_before || whole.bytes_read[r] > input.size())
            return "the bytes read do not grow within the file";
        read_before = whole.bytes_read[r];
        for (const std::string& field : whole.rows[r])
            if (!is_utf8(field)) return "a field that is not UTF-8 was accepted";
        const std::string expected_mac = whole.mac_column == CsvSettingsReader::npos
                                             ? std::string()
                                             : whole.rows[r][whole.mac_column];
        if (whole.macs[r] != expected_mac) return "mac() differs from the mac column's field";
    }

    // Where the read buffer ends must change nothing.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}})
        if (!(read_csv(input, piece) == whole))
            return "reading in pieces of " + std::to_string(piece) +
                   " bytes gives another result than reading all at once";
    return {};
}

// --- TXT template ------------------------------------------------------------------------

// Lines end at LF, CR LF or a lone CR; a last line without a line end counts too.
inline std::size_t count_txt_lines(std::string_view bytes) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            ++lines;
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else if (i + 1 == bytes.size()) {
            ++lines;
        }
    }
    return lines;
}

inline bool is_p_name(std::string_view key) {
    if (key.size() < 2 || key.size() > 6 || key[0] != 'P') return false;
    return std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

inline std::string check_txt(std::string_view input) {
    const auto start_sign = static_cast<AccountPair>(input.size() % 4);
    TxtTemplate read = read_txt_template(input, start_sign);
    const int sign = static_cast<int>(read.sign);
    if (read.sign != start_sign && (sign < 1 || sign > 3)) return "sign out of range";
    std::optional<PValues>& table = read.table;
    if (!table) {
        if (!read.problem || read.problem->text.empty())
            return "the run stopped without telling the user why";
        return {};
    }
    if (read.problem) return "a problem, yet a table";
    // A byte-order mark at the start is dropped before the lines are counted.
    if (table->size() != count_txt_lines(without_byte_order_mark(input)))
        return "not one table entry per line";
    for (const LineEntry& entry : table->entries()) {
        if (!entry.key.empty() && entry.key != "comment" && entry.key != "blank" &&
            !is_p_name(entry.key))
            return "a key that is no P name: " + entry.key;
        if (entry.key == "blank" && !entry.text.empty()) return "a blank line with text";
        if (!is_utf8(entry.text)) return "text that is not UTF-8 was accepted";
        if (is_p_name(entry.key) && entry.text.find_first_of("<>'\"") != std::string::npos)
            return "a P value that is not escaped";
    }

    // A template (and header, here its first comment's text) that the run accepts gives a
    // well-formed device file; a run may refuse a template for other reasons as well.
    std::string header;
    if (const std::size_t comment = table->find("comment")) header = table->line(comment).text;
    const bool refused = !template_text_problems(*table).empty() || xml_header_problem(header);
    if (const std::string problem =
            well_formed_problem(ver1_document("0A1B2C000001", *table, header));
        !refused && !problem.empty())
        return problem;
    if (refused) return {};

    // A run then puts CSV values into the table and writes each device's text.
    const std::size_t lines = table->size();
    const std::string before = ver1_document("0A1B2C000001", *table, "");
    table->set_p_value("P35", xml_escape("2001 & <x>"));
    table->set_p_value("P99999", "new");
    table->set_p_value("P99999", "again");
    const std::string after = ver1_document("0a1b2c000002", *table, "");
    if (table->size() !=
        lines + (table->find("P99999") > lines ? 1 : 0) + (table->find("P35") > lines ? 1 : 0))
        return "set_p_value appended an entry that was already there";
    if (const std::string problem = well_formed_problem(after); !problem.empty()) return problem;
    if (after.find("<P99999>again</P99999>") == std::string::npos ||
        before.rfind("</config>\n</vn_provision>\n") + 26 != before.size())
        return "the device text lacks a setting or its closing lines";
    return {};
}

// --- Ver 2 template, one row of edits, re-indentation and serialisation ---------------------

// The input is the template, then optionally a NUL byte and a CSV settings file whose rows
// are the devices; without one, a small settings file with a known and a new alias is used.
inline std::pair<std::string_view, std::string_view> split_ver2_input(std::string_view input) {
    static constexpr std::string_view default_settings =
        "mac,account.1.name,new.alias\n0a1b2c000001,x<&y,v\n0a1b2c000002,,w\n";
    const std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) return {input, default_settings};
    return {input.substr(0, nul), input.substr(nul + 1)};
}

inline std::string check_ver2(std::string_view input) {
    const auto [template_bytes, settings] = split_ver2_input(input);

    const XmlTemplateCheck verdict = validate_xml_template_text(template_bytes);
    if (!verdict.valid) return verdict.error.empty() ? "rejected without a report" : "";
    ParsedXml parsed = parse_xml_template(template_bytes);
    if (!parsed.doc) return "the template check passed a template that cannot be read";
    if (structure_problem(*parsed.doc)) return {};

    Ver2Document document(std::move(parsed.doc), "");
    std::optional<CsvSettingsReader> csv;
    try {
        csv.emplace(settings, "settings.csv", 64);
    } catch (const std::exception&) {
        return {};  // Failure or Refused: the run ends with its message
    }
    const std::vector<std::string>& header = csv->header();
    for (std::size_t column = 0; column < header.size(); ++column)
        if (header[column] != "mac" && column_name_problem(TemplateKind::ver2, header[column]))
            return {};  // the run stops at its first row, before any file
    for (int row = 0; row < 3; ++row) {
        try {
            if (!csv->next_row()) break;
            // The rules of a row, as a run applies them before the row's edits.
            for (std::size_t column = 0; column < header.size(); ++column) {
                const std::string_view field = csv->field(column);
                if (header[column] == "mac"
                        ? row_mac_problem(csv->row_number(), field).has_value()
                        : csv_value_problem(TemplateKind::ver2, csv->row_number(), header[column],
                                            field, false)
                              .has_value())
                    return {};  // the run ends there, with its message, before the file
            }
            document.start_row();
            for (std::size_t column = 0; column < header.size(); ++column) {
                if (header[column] == "mac")
                    document.set_mac(csv->field(column));
                else
                    document.set_item(header[column], csv->field(column));
            }
        } catch (const std::exception&) {
            return {};  // the run ends there, with its message, before the file is written
        }
        document.reindent();
        const std::string device_file = document.serialise("\n");

        if (!is_utf8(device_file)) return "a device file that is not UTF-8";
        ParsedXml again = parse_xml_template(device_file);
        if (!again.doc) return "a device file that is not well-formed XML: " + again.error;
        if (const auto problem = structure_problem(*again.doc))
            return "a device file that fails the structure checks: " + problem->text;
        if (!validate_xml_template_text(device_file).valid)
            return "a device file with duplicate item names";
        reindent(*again.doc);
        if (serialise_ver2(*again.doc, "\n") != device_file)
            return "a device file that changes when it is read and written again";
    }
    return {};
}

}  // namespace vn::fuzz
