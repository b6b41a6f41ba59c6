// The Ver 1 run from a CSV settings file: one device file per row, values merged into the table.
#include <optional>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/generate.h"
#include "engine/txt_template.h"
#include "engine/ver1_document.h"

namespace vn {

Outcome run_ver1_csv(const Ver1CsvJob& job, Reporter& reporter) {
    if (job.csv_path.empty()) {
        reporter.problem(
            Finding{Rule::no_csv_file, Severity::problem, std::string(msg::no_csv_file)});
        return Outcome::stopped;
    }
    reporter.clear();
    return stop_on_refusal(reporter, [&] {
        TxtTemplate read =
            read_ver1_template(job.template_path, job.sign, job.output.header, reporter);
        std::optional<PValues>& table = read.table;
        if (!table) return Outcome::stopped;

        CheckedCsvRows rows(TemplateKind::ver1, job.csv_path);
        const std::vector<std::string>& header = rows.header();
        const std::vector<std::size_t>& merged = rows.settings();

        // The line each merged column sets, found on the first row (which appends the entries
        // new to the template); from then on values are escaped straight into their entries.
        std::vector<std::size_t> lines(merged.size(), 0);
        std::optional<Ver1Layout> layout;
        std::string document;
        DeviceOutput output(job.output, reporter);
        while (output.next_row(rows)) {
            for (std::size_t i = 0; i < merged.size(); ++i) {
                if (lines[i] == 0) {
                    table->set_p_value(header[merged[i]], std::string_view());
                    lines[i] = table->find(header[merged[i]]);
                }
                if (rows.verbatim(merged[i]))
                    table->set_verbatim_text(lines[i], rows.field(merged[i]));
                else
                    table->set_escaped_text(lines[i], rows.field(merged[i]));
            }
            // Only the merged entries change from row to row, so the text around them is made
            // once.
            if (!layout) layout.emplace(*table, lines, job.output.header);
            make_ver1_text(document, rows.mac(), *layout, *table, job.output.line_ending);
            if (!output.put(rows.mac(), document)) return Outcome::cancelled;
        }
        if (rows.stopped()) return Outcome::stopped;
        return output.finish(rows.devices(), csv_devices_source, rows.warnings());
    });
}

}  // namespace vn
