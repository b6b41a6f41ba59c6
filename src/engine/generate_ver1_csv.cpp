// The Ver 1 run from a CSV settings file: one device file per row, values merged into the table.
#include <optional>
#include <string>
#include <vector>

#include "engine/csv_settings.h"
#include "engine/files.h"
#include "engine/generate.h"
#include "engine/mac.h"
#include "engine/text.h"
#include "engine/txt_template.h"
#include "engine/ver1_document.h"
#include "engine/xml_text.h"

namespace vn {

Outcome run_ver1_csv(const Ver1CsvJob& job, Reporter& reporter) {
    if (job.csv_path.empty()) {
        reporter.rule_broken({Rule::no_csv_file}, std::string(msg::no_csv_file));
        return Outcome::stopped;
    }
    reporter.clear();

    TxtTemplate read = read_ver1_template(job.template_path, job.sign, job.output.header, reporter);
    std::optional<PValues>& table = read.table;
    if (!table) return Outcome::stopped;

    const std::filesystem::path csv_file = path_from_utf8(job.csv_path);
    CsvSettingsReader csv(csv_file);
    const std::vector<std::string>& header = csv.header();

    // Every named column but "mac" is merged as a setting; nameless ones hold nothing.
    const bool has_mac = csv.mac_column() != CsvSettingsReader::npos;
    std::vector<std::size_t> merged;
    std::vector<char> comments;  // per merged column: it sets a comment, which cannot hold "--"
    merged.reserve(header.size());
    for (std::size_t column = 0; column < header.size(); ++column) {
        if (header[column] == "mac" || header[column].empty()) continue;
        merged.push_back(column);
        comments.push_back(header[column] == "comment");
    }

    // The line each merged column sets, found on the first row (which appends the entries
    // new to the template); from then on values are escaped straight into their entries.
    const std::vector<std::size_t> nameless = nameless_columns(header);
    std::vector<std::size_t> lines(merged.size(), 0);
    std::optional<Ver1Layout> layout;
    std::string document;
    DeviceMacs devices;
    while (csv.next_row()) {
        if (!has_mac) {
            reporter.error("the CSV settings file " + quoted(csv_file) +
                           " has no column \"mac\", so row " + std::to_string(csv.row_number()) +
                           " has no MAC address");
            return Outcome::stopped;
        }
        if (const std::string problem = nameless_column_problem(csv, nameless); !problem.empty()) {
            reporter.error(problem);
            return Outcome::stopped;
        }
        // The names matter only once a device file is about to be written: a file without
        // rows completes whatever its header says.
        if (!layout) {
            for (const std::size_t column : merged) {
                if (is_xml_element_name(header[column])) continue;
                reporter.error("The CSV column \"" + visible(header[column], Escapes::nul) +
                               "\" is not a valid XML element name, so it cannot become a "
                               "setting of the device files.");
                return Outcome::stopped;
            }
        }
        for (std::size_t i = 0; i < merged.size(); ++i) {
            const std::string& key = header[merged[i]];
            const std::string_view field = csv.field(merged[i]);
            // A value XML cannot hold stops the run at its row: the rows before are complete.
            // Plain ASCII, nearly every value, needs a closer look only in a comment ("--").
            if (skip_plain_xml_bytes(field) != field.size() || comments[i]) {
                if (const std::string problem = ver1_text_problem(key, field); !problem.empty()) {
                    reporter.error(csv_value_error(csv.row_number(), key, problem));
                    return Outcome::stopped;
                }
            }
            if (lines[i] == 0) {
                table->set_p_value(key, std::string_view());
                lines[i] = table->find(key);
            }
            table->set_escaped_text(lines[i], field);
        }
        const std::string mac = normalise_mac(csv.mac());
        if (mac.empty()) {
            reporter.error(no_mac_message(csv.row_number()));
            return Outcome::stopped;
        }
        if (const std::string problem = mac_file_name_problem(mac); !problem.empty()) {
            reporter.error(problem);
            return Outcome::stopped;
        }
        if (const std::string problem = xml_text_problem(mac); !problem.empty()) {
            reporter.error(csv_value_error(csv.row_number(), "mac", problem));
            return Outcome::stopped;
        }
        if (devices.insert(mac, csv.row_number())) {
            reporter.error(
                duplicate_mac_message(first_row_with_device(csv_file, mac), csv.row_number(), mac));
            return Outcome::stopped;
        }
        // Only the merged entries change from row to row, so the text around them is made once.
        if (!layout) layout.emplace(*table, lines, job.output.header);
        write_ver1_document(job.output.output_folder, mac, *layout, *table, job.output.line_ending,
                            document);
        if (!finish_device(job.output, mac, reporter)) return Outcome::cancelled;
    }

    return finish_run(job.output, reporter);
}

}  // namespace vn
