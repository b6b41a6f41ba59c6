// The Ver 2 run: one device file per CSV row, each the XML template with the row's values.
#include <optional>
#include <string>

#include "engine/csv_settings.h"
#include "engine/files.h"
#include "engine/generate.h"
#include "engine/mac.h"
#include "engine/text.h"
#include "engine/ver2_document.h"
#include "engine/xml_template.h"

namespace vn {

namespace {

// "row N of the CSV settings file 'x': ", in front of a message about that row.
std::string row_of(const CsvSettingsReader& csv) {
    return "row " + std::to_string(csv.row_number()) + " of the CSV settings file " +
           quoted(csv.file()) + ": ";
}

}  // namespace

Outcome run_ver2(const Ver2Job& job, Reporter& reporter) {
    if (job.csv_path.empty()) {
        reporter.rule_broken({Rule::no_csv_file}, std::string(msg::no_csv_file));
        return Outcome::stopped;
    }
    reporter.clear();

    // One read and one parse: the document that passed the check is the one written.
    XmlTemplateCheck check = validate_xml_template(job.template_path);
    if (!check.valid) {
        reporter.report(std::string(msg::template_validation_title), check.error);
        reporter.error(std::string(msg::template_validation_failed));
        return Outcome::stopped;
    }
    XmlDocPtr doc = std::move(check.doc);
    if (const std::string problem = structure_problem(*doc); !problem.empty()) {
        reporter.error(problem);
        return Outcome::stopped;
    }
    // Builds the header comment, so a header XML cannot hold stops the run before any file.
    std::optional<Ver2Document> built;
    try {
        built.emplace(std::move(doc), job.output.header);
    } catch (const Refused& refused) {
        reporter.error(refused.what());
        return Outcome::stopped;
    }
    Ver2Document& document = *built;

    const auto csv_file = path_from_utf8(job.csv_path);
    CsvSettingsReader csv(csv_file);
    const std::vector<std::string>& header = csv.header();
    const std::vector<std::size_t> nameless = nameless_columns(header);
    DeviceMacs devices;
    while (csv.next_row()) {
        if (const std::string problem = nameless_column_problem(csv, nameless); !problem.empty()) {
            reporter.error(problem);
            return Outcome::stopped;
        }
        document.start_row();
        std::string mac;
        std::string typed;  // the MAC as written, in the form normalise_mac gives
        try {
            for (std::size_t column = 0; column < header.size(); ++column) {
                const std::string_view field = csv.field(column);
                if (header[column].empty()) continue;  // all empty, as checked above
                if (header[column] == "mac") {
                    typed = normalise_mac(field);
                    // A NUL would cut the file name short: refused like a slash, before the
                    // document (which cannot hold it either) sees it.
                    if (typed.find('\0') != std::string::npos) {
                        reporter.error(mac_file_name_problem(typed));
                        return Outcome::stopped;
                    }
                    mac = ascii_upper(typed);
                    document.set_mac(typed);
                } else {
                    document.set_item(header[column], field);
                }
            }
        } catch (const Refused& refused) {
            reporter.error(row_of(csv) + refused.what());
            return Outcome::stopped;
        } catch (const Failure& failure) {
            throw Failure(row_of(csv) + failure.what());
        }
        if (mac.empty()) {
            reporter.error(no_mac_message(csv.row_number()));
            return Outcome::stopped;
        }
        if (const std::string problem = mac_file_name_problem(mac); !problem.empty()) {
            reporter.error(problem);
            return Outcome::stopped;
        }
        if (devices.insert(mac, csv.row_number())) {
            reporter.error(duplicate_mac_message(first_row_with_device(csv_file, mac),
                                                 csv.row_number(), typed));
            return Outcome::stopped;
        }
        document.reindent();
        write_file_atomically(device_file_path(job.output.output_folder, mac),
                              document.serialise(job.output.line_ending));
        if (!finish_device(job.output, mac, reporter)) return Outcome::cancelled;
    }
    return finish_run(job.output, reporter);
}

}  // namespace vn
