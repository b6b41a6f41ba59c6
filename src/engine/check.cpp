// Checking a template and a CSV settings file before a run: every problem at once, nothing written.
#include "engine/check.h"

#include <libxml/tree.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/csv_settings.h"
#include "engine/files.h"
#include "engine/generate.h"
#include "engine/mac.h"
#include "engine/report.h"
#include "engine/text.h"
#include "engine/txt_template.h"
#include "engine/ver1_document.h"
#include "engine/xml_template.h"
#include "engine/xml_text.h"

namespace vn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string quoted_text(std::string_view text) {
    return "\"" + visible(text) + "\"";
}

std::string row_prefix(std::size_t row) {
    return "row " + std::to_string(row) + ": ";
}

// Takes a template reader's reports; the one-line error that follows a report only points
// at the report, so it is kept only when no report came before it.
class TemplateRecorder : public Reporter {
public:
    void error(const std::string& message) override {
        if (!reported_) messages.push_back(message);
    }
    void report(const std::string& /*title*/, const std::string& text) override {
        reported_ = true;
        messages.push_back(text);
    }
    void clear() override {}

    std::vector<std::string> messages;

private:
    bool reported_ = false;
};

// Names that the template sets for each device: P names (Ver 1) or config item names (Ver 2).
using TemplateNames = std::optional<std::unordered_set<std::string>>;

class Checker {
public:
    Checker(const CheckJob& job, const std::function<void(const Finding&)>& found)
        : job_(job), found_(found) {}

    CheckSummary run() {
        check_template();
        if (const std::string problem = xml_header_problem(job_.header); !problem.empty())
            this->problem(Topic::xml_header, "the XML header " + problem);
        if (!job_.output_folder.empty()) check_output_folder();
        if (!job_.csv_path.empty()) check_csv();
        return summary_;
    }

private:
    void problem(Topic topic, std::string text) { add(Severity::problem, topic, std::move(text)); }
    void note(Topic topic, std::string text) { add(Severity::note, topic, std::move(text)); }
    void add(Severity severity, Topic topic, std::string text) {
        ++(severity == Severity::problem ? summary_.problems : summary_.notes);
        found_(Finding{severity, topic, std::move(text)});
    }

    void check_template() {
        if (job_.kind == TemplateKind::ver1)
            check_txt_template();
        else
            check_xml_template();
    }

    void check_txt_template() {
        TemplateRecorder recorder;
        std::optional<PValues> table;
        try {
            table = read_txt_template(read_file(path_from_utf8(job_.template_path)),
                                      AccountPair::none, recorder)
                        .table;
        } catch (const Failure& failure) {
            problem(Topic::template_, failure.what());
            return;
        }
        for (const std::string& message : recorder.messages) problem(Topic::template_, message);
        if (!table) return;
        for (const TemplateTextProblem& text : template_text_problems(*table))
            problem(Topic::template_,
                    "template line " + std::to_string(text.line) + ": " + text.what);
        template_names_.emplace();
        for (const LineEntry& entry : table->entries())
            if (!entry.key.empty()) template_names_->insert(entry.key);
    }

    void check_xml_template() {
        XmlTemplateCheck check = validate_xml_template(job_.template_path);
        if (!check.valid) {
            problem(Topic::template_, check.error);
            return;
        }
        const XmlDocPtr doc = std::move(check.doc);
        if (const std::string structure = structure_problem(*doc); !structure.empty()) {
            problem(Topic::template_, structure);
            return;
        }
        template_names_.emplace();
        for (xmlNode* node = xmlDocGetRootElement(doc.get()); node; node = next_element(node)) {
            if (!is_config_item(node)) continue;
            const xmlAttr* name =
                xmlHasNsProp(node, reinterpret_cast<const xmlChar*>("name"), nullptr);
            if (!name) continue;
            const std::unique_ptr<xmlChar, decltype(xmlFree)> value(
                xmlNodeListGetString(doc.get(), name->children, 1), xmlFree);
            template_names_->insert(value ? reinterpret_cast<const char*>(value.get()) : "");
        }
    }

    void check_output_folder() {
        const fs::path folder = path_from_utf8(job_.output_folder);
        std::error_code ec;
        const fs::file_status status = fs::status(folder, ec);
        if (status.type() == fs::file_type::not_found) {
            // vnxml ver1 and ver2 make it, with its parents.
            note(Topic::output_folder,
                 "the output folder " + quoted(folder) + " does not exist yet; a run makes it");
            return;
        }
        if (ec) {
            problem(Topic::output_folder,
                    "cannot use the output folder " + quoted(folder) + ": " + ec.message());
            return;
        }
        if (status.type() != fs::file_type::directory) {
            problem(Topic::output_folder,
                    "the output folder " + quoted(folder) + " is not a folder");
            return;
        }
        output_usable_ = true;
        if (const std::size_t stale = count_stale_copies(job_.output_folder); stale > 0)
            note(Topic::stale_copies,
                 stale_copies_message(stale) + " A run without encryption leaves them so.");
        const fs::path encrypted = path_from_utf8(job_.output_folder + "/encrypted");
        const fs::file_status copies = fs::status(encrypted, ec);
        if (copies.type() != fs::file_type::not_found && copies.type() != fs::file_type::directory)
            note(Topic::output_folder, quoted(encrypted) +
                                           " is not a folder, so no encrypted copy can be "
                                           "written; move it away before encrypting");
    }

    void check_csv() {
        const fs::path csv_file = path_from_utf8(job_.csv_path);
        std::optional<CsvSettingsReader> csv;
        try {
            csv.emplace(csv_file);
        } catch (const Failure& failure) {
            problem(Topic::csv_unreadable, failure.what());
            return;
        }
        const std::vector<std::string>& header = csv->header();
        std::size_t mac_column = csv->mac_column();
        const bool has_mac = mac_column != CsvSettingsReader::npos;
        // A "mac" behind a byte-order mark is surely meant as the MAC column: its MACs are
        // checked too, so one pass shows what remains once the mark is gone.
        const bool mac_behind_mark =
            !has_mac && !header.empty() && header[0] == std::string(byte_order_mark) + "mac";
        if (mac_behind_mark) mac_column = 0;
        const std::vector<std::size_t> columns = check_header(header, mac_behind_mark);
        const std::vector<std::size_t> nameless = nameless_columns(header);

        try {
            while (csv->next_row()) {
                const std::size_t row = csv->row_number();
                ++summary_.rows;
                if (summary_.rows == 1 && !has_mac) no_mac_column(row, mac_behind_mark);
                for (const std::size_t column : nameless)
                    if (!csv->field_at(column).empty())
                        problem(Topic::nameless_column,
                                row_prefix(row) + "column " + std::to_string(column + 1) +
                                    " has no name but holds " + quoted_text(csv->field_at(column)) +
                                    "; give the column its name or empty it");
                for (const std::size_t column : columns) {
                    const std::string_view field = csv->field(column);
                    // The same rules as the runs: Ver 1 writes a column "comment" as a comment.
                    const std::string reason = job_.kind == TemplateKind::ver1
                                                   ? ver1_text_problem(header[column], field)
                                                   : xml_text_problem(field);
                    if (!reason.empty())
                        problem(Topic::xml_value, row_prefix(row) + "the value in column " +
                                                      quoted_text(header[column]) + " " + reason);
                }
                if (mac_column != CsvSettingsReader::npos) check_mac(row, csv->field(mac_column));
            }
        } catch (const Failure& failure) {
            problem(Topic::csv_unreadable,
                    std::string(failure.what()) + "; the rows after it were not checked");
            return;
        }
        if (summary_.rows == 0)
            note(Topic::no_rows,
                 "the CSV settings file has no data rows, so no device file would be written");
    }

    void no_mac_column(std::size_t first_row, bool mac_behind_mark) {
        std::string text = "the CSV settings file has no column named exactly \"mac\", so row " +
                           std::to_string(first_row) + " and every later row have no MAC address";
        if (mac_behind_mark)
            text +=
                "; its first column is \"mac\" behind a byte-order mark, and its MACs are "
                "checked as if the mark were gone";
        problem(Topic::no_mac_column, std::move(text));
    }

    // Findings of the header row; returns the columns whose values are checked (each name
    // once: a repeated name takes the field of its later column for both).
    std::vector<std::size_t> check_header(const std::vector<std::string>& header,
                                          bool mac_behind_mark) {
        if (!header.empty() && header[0].compare(0, byte_order_mark.size(), byte_order_mark) == 0) {
            const std::string name = header[0].substr(byte_order_mark.size());
            note(Topic::byte_order_mark,
                 "the first column name " + quoted_text(name) +
                     " begins with a byte-order mark, which becomes part of the name (so " +
                     (name == "mac" ? std::string("the column \"mac\" is not found")
                                    : quoted_text(name) + " is not the name the column seems to "
                                                          "have") +
                     "); save the CSV as UTF-8 without BOM");
        }
        if (header.size() == 1 && header[0].find(';') != std::string::npos)
            note(Topic::semicolons,
                 "the header is one column holding semicolons (" + quoted_text(header[0]) +
                     "), as a semicolon-separated export gives; save the CSV as comma-separated");

        std::unordered_map<std::string_view, std::size_t> counts;
        for (const std::string& name : header) ++counts[name];

        std::vector<std::size_t> columns;
        std::unordered_set<std::string_view> seen;
        for (std::size_t column = 0; column < header.size(); ++column) {
            const std::string& name = header[column];
            // A nameless column is ignored while it stays empty; its rows are checked below.
            if (name.empty() || !seen.insert(name).second) continue;
            columns.push_back(column);
            if (counts[name] > 1)
                note(Topic::repeated_column,
                     "column " + quoted_text(name) + " appears " + std::to_string(counts[name]) +
                         " times in the header; every device gets the value of its last column");
            if (name == "mac" || (column == 0 && mac_behind_mark)) continue;

            bool usable = true;
            if (job_.kind == TemplateKind::ver1) {
                if (!is_xml_element_name(name)) {
                    usable = false;
                    problem(Topic::column_name,
                            "column " + quoted_text(name) +
                                " is not a valid XML element name, so it cannot become a "
                                "setting of the device files");
                }
            } else if (const std::string reason = xml_text_problem(name); !reason.empty()) {
                usable = false;
                problem(Topic::column_name, "column name " + quoted_text(name) + " " + reason);
            }
            if (usable && template_names_ && template_names_->count(name) == 0)
                note(Topic::column_not_in_template,
                     "column " + quoted_text(name) +
                         " is not in the template; it will be appended to every device file");
        }
        return columns;
    }

    void check_mac(std::size_t row, std::string_view mac) {
        const std::string at = row_prefix(row);
        if (mac.empty()) {
            problem(Topic::empty_mac, at + "the MAC is empty; every device needs its MAC address");
            return;
        }
        if (std::string reason = mac_file_name_problem(mac); !reason.empty()) {
            problem(Topic::mac_file_name, at + reason);
            return;
        }
        if (const auto first = first_rows_.insert(mac, row)) {
            problem(Topic::duplicate_mac,
                    at + "MAC " + quoted_text(mac) + " writes the same device file " +
                        device_file_name(mac) + " as row " + std::to_string(*first) +
                        "; the later row would replace the earlier row's file");
            return;
        }
        if (!is_valid_mac(mac)) note(Topic::mac_form, at + mac_form_note(mac));
        if (output_usable_) {
            std::error_code ec;
            if (fs::exists(device_file_path(job_.output_folder, mac), ec))
                note(Topic::existing_file, at + device_file_name(mac) +
                                               " already exists in the output folder and will "
                                               "be replaced");
        }
    }

    const CheckJob& job_;
    const std::function<void(const Finding&)>& found_;
    CheckSummary summary_;
    TemplateNames template_names_;
    bool output_usable_ = false;
    // Each device file's MAC with the row that first writes it.
    DeviceMacs first_rows_{true};
};

}  // namespace

std::optional<TemplateKind> template_kind_from_extension(const std::string& template_path) {
    const std::string extension =
        ascii_lower(path_to_utf8(path_from_utf8(template_path).extension()));
    if (extension == ".txt") return TemplateKind::ver1;
    if (extension == ".xml") return TemplateKind::ver2;
    return std::nullopt;
}

CheckSummary check_inputs(const CheckJob& job, const std::function<void(const Finding&)>& found) {
    return Checker(job, found).run();
}

}  // namespace vn
