// The Ver 2 run: one device file per CSV row, each the XML template with the row's values.
#include <optional>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/generate.h"
#include "engine/text.h"
#include "engine/ver2_document.h"
#include "engine/xml_template.h"

namespace vn {

Outcome run_ver2(const Ver2Job& job, Reporter& reporter) {
    if (job.csv_path.empty()) {
        reporter.problem(
            Finding{Rule::no_csv_file, Severity::problem, std::string(msg::no_csv_file)});
        return Outcome::stopped;
    }
    reporter.clear();
    return stop_on_refusal(reporter, [&] {
        // One read and one parse: the document that passed the check is the one written.
        XmlTemplateCheck check = validate_xml_template(job.template_path);
        if (const std::optional<Finding> problem = xml_template_problem(check)) {
            reporter.problem(*problem);
            return Outcome::stopped;
        }
        if (const std::optional<Finding> problem = structure_problem(*check.doc)) {
            reporter.problem(*problem);
            return Outcome::stopped;
        }
        // Builds the header comment, so a header XML cannot hold stops the run before any file.
        Ver2Document document(std::move(check.doc), job.output.header);

        CheckedCsvRows rows(TemplateKind::ver2, job.csv_path);
        const std::vector<std::string>& header = rows.header();
        // Said when the run is done: the files are written as the template has the items.
        std::optional<Finding> nested =
            nested_item_columns(document.doc(), header, Severity::warning);

        // Per column: the item it sets, found (or made) on the first row.
        std::vector<xmlNode*> items(header.size(), nullptr);
        DeviceOutput output(job.output, reporter);
        while (output.next_row(rows)) {
            document.start_row();
            for (std::size_t column = 0; column < header.size(); ++column) {
                if (header[column].empty()) continue;  // all empty, as the rows' check says
                if (header[column] == "mac") {
                    document.set_mac(rows.mac());
                    continue;
                }
                if (!items[column]) items[column] = &document.item(header[column]);
                document.set_item(*items[column], rows.field(column), rows.verbatim(column));
            }
            document.reindent();
            if (!output.put(rows.mac(), document.serialise(job.output.line_ending)))
                return Outcome::cancelled;
        }
        if (rows.stopped()) return Outcome::stopped;
        std::vector<Finding> warnings = rows.warnings();
        if (nested) warnings.push_back(std::move(*nested));
        return output.finish(rows.devices(), csv_devices_source, warnings);
    });
}

}  // namespace vn
