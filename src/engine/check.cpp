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
#include "engine/text.h"
#include "engine/txt_template.h"
#include "engine/xml_template.h"
#include "engine/xml_text.h"

namespace vn {

namespace fs = std::filesystem;

namespace {

std::string quoted_text(std::string_view text) {
    return "\"" + visible(text) + "\"";
}

std::string row_prefix(std::size_t row) {
    return "row " + std::to_string(row) + ": ";
}

Finding note_of(Rule rule, std::string text) {
    return Finding{rule, Severity::note, std::move(text)};
}

// Names that the template sets for each device: P names (Ver 1) or config item names (Ver 2),
// each with whether the template gives it a value (an empty field would empty that value).
using TemplateNames = std::optional<std::unordered_map<std::string, bool>>;

std::string line_prefix(long line) {
    return line > 0 ? "line " + std::to_string(line) + ": " : std::string();
}

// Folded for the comparison of names that differ only by case or white space around them.
std::string folded(std::string_view name) {
    const std::size_t begin = name.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    const std::size_t end = name.find_last_not_of(" \t");
    return ascii_lower(name.substr(begin, end - begin + 1));
}

// Whether an item holds a value: text other than white space before its first child element.
bool holds_value(const xmlNode* item) {
    for (const xmlNode* child = item->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) break;
        if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) continue;
        const std::string_view text =
            child->content ? reinterpret_cast<const char*>(child->content) : "";
        if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) return true;
    }
    return false;
}

// Rows of one column with something to say about: how many, and the first few to name them.
struct EmptiedValues {
    std::size_t rows = 0;
    std::vector<std::size_t> first_rows;
    void add(std::size_t row) {
        if (rows++ < 3) first_rows.push_back(row);
    }
};

class Checker {
public:
    Checker(const CheckJob& job, const std::function<void(const Finding&)>& found,
            const CheckProgress& row_read)
        : job_(job), found_(found), row_read_(row_read) {}

    CheckSummary run() {
        check_template();
        if (const std::optional<Finding> problem = xml_header_problem(job_.header)) add(*problem);
        if (!job_.output_folder.empty()) check_output_folder();
        if (job_.manual)
            check_manual(*job_.manual);
        else if (!job_.csv_path.empty())
            check_csv();
        // A run stops at the first problem, so only a run without one says what it would do.
        if (output_usable_ && summary_.problems == 0 && !summary_.cancelled &&
            (job_.manual || !job_.csv_path.empty()))
            compare_with_output_folder();
        return summary_;
    }

private:
    void problem(Rule rule, std::string text) {
        add(Finding{rule, Severity::problem, std::move(text)});
    }
    void note(Rule rule, std::string text) { add(note_of(rule, std::move(text))); }
    void add(const Finding& finding) {
        ++(finding.severity == Severity::problem ? summary_.problems : summary_.notes);
        found_(finding);
    }

    void check_template() {
        if (job_.kind == TemplateKind::ver1)
            check_txt_template();
        else
            check_xml_template();
    }

    void check_txt_template() {
        std::string bytes;
        try {
            bytes = read_file(path_from_utf8(job_.template_path));
        } catch (const Failure& failure) {
            problem(Rule::template_unreadable, failure.what());
            return;
        }
        TxtTemplate read = read_txt_template(bytes, job_.sign);
        account_pair_ = read.sign;
        if (read.problem) add(*read.problem);
        for (const SettingLookAlike& line : setting_look_alikes(bytes))
            note(Rule::template_look_alike,
                 line_prefix(static_cast<long>(line.line)) + quoted_text(line.text) +
                     " looks like a setting but is not read as one: " + line.reason);
        std::optional<PValues>& table = read.table;
        if (!table) return;
        for (const Finding& text : template_text_problems(*table)) add(text);
        template_names_.emplace();
        for (const LineEntry& entry : table->entries())
            if (!entry.key.empty()) template_names_->emplace(entry.key, !entry.text.empty());
    }

    void check_xml_template() {
        XmlTemplateCheck check = validate_xml_template(job_.template_path);
        if (const std::optional<Finding> problem = xml_template_problem(check)) add(*problem);
        if (!check.doc) return;
        template_doc_ = std::move(check.doc);
        const xmlDoc* doc = template_doc_.get();
        const std::vector<Finding> structure = structure_problems(*doc);
        for (const Finding& problem : structure) add(problem);
        if (!check.valid || !structure.empty()) return;

        template_names_.emplace();
        for (xmlNode* node = xmlDocGetRootElement(doc); node; node = next_element(node)) {
            const std::string at = line_prefix(xmlGetLineNo(node));
            if (is_element_named(node->parent, "config") && !is_element_named(node, "item") &&
                !is_element_named(node, "mac") && !is_element_named(node, "config"))
                note(Rule::template_item,
                     at + "<" + visible(reinterpret_cast<const char*>(node->name)) +
                         "> in a config is not an item, so no CSV column can set it; every "
                         "device file gets it as it stands");
            if (!is_element_named(node, "item")) continue;
            bool present = false;
            const std::string name = attribute_text(node, "name", present);
            if (is_config_item(node)) {
                if (name.empty())
                    note(Rule::template_item,
                         at + "an item without a name, so no CSV column can set it");
                else
                    template_names_->emplace(name, holds_value(node));
            } else if (!name.empty()) {
                nested_items_.emplace(name, xmlGetLineNo(node));
            }
        }
    }

    void check_output_folder() {
        const fs::path folder = path_from_utf8(job_.output_folder);
        std::error_code ec;
        const fs::file_status status = fs::status(folder, ec);
        if (status.type() == fs::file_type::not_found) {
            // vnxml ver1 and ver2 make it, with its parents.
            note(Rule::output_folder_missing,
                 "the output folder " + quoted(folder) + " does not exist yet; a run makes it");
            return;
        }
        if (ec) {
            problem(Rule::output_folder,
                    "cannot use the output folder " + quoted(folder) + ": " + ec.message());
            return;
        }
        if (status.type() != fs::file_type::directory) {
            problem(Rule::output_folder,
                    "the output folder " + quoted(folder) + " is not a folder");
            return;
        }
        output_usable_ = true;
        if (std::optional<Finding> stale = stale_copies(job_.output_folder, Severity::note)) {
            stale->text += " A run without encryption leaves them so.";
            add(*stale);
        }
        const fs::path encrypted = path_from_utf8(job_.output_folder + "/encrypted");
        const fs::file_status copies = fs::status(encrypted, ec);
        if (copies.type() != fs::file_type::not_found && copies.type() != fs::file_type::directory)
            note(Rule::copies_folder, quoted(encrypted) +
                                          " is not a folder, so no encrypted copy can be "
                                          "written; move it away before encrypting");
    }

    void check_csv() {
        const fs::path csv_file = path_from_utf8(job_.csv_path);
        std::optional<CsvSettingsReader> csv;
        try {
            csv.emplace(csv_file);
        } catch (const Refused& refused) {
            add(refused.finding());
            return;
        } catch (const Failure& failure) {
            problem(Rule::csv_unreadable, failure.what());
            return;
        }
        const std::vector<std::string>& header = csv->header();
        const std::size_t mac_column = csv->mac_column();
        const bool has_mac = mac_column != CsvSettingsReader::npos;
        const std::vector<std::size_t> columns = check_header(header);
        spaced_.assign(columns.size(), EmptiedValues{});
        const std::vector<std::size_t> nameless = nameless_columns(header);

        try {
            while (csv->next_row()) {
                const std::size_t row = csv->row_number();
                ++summary_.rows;
                if (summary_.rows == 1 && !has_mac) add(no_mac_column_problem(row));
                if (csv->last_line() > csv->first_line()) {
                    if (auto problem = swallowed_rows_problem(*csv))
                        add(*problem);
                    else
                        note_swallowed_rows(*csv, header.size());
                }
                for (std::size_t i = 0; i < emptied_.size(); ++i)
                    if (csv->field(emptying_columns_[i]).empty()) emptied_[i].add(row);
                for (const std::size_t column : nameless)
                    if (auto problem = nameless_column_problem(*csv, column)) add(*problem);
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    const std::size_t column = columns[i];
                    if (header[column] == "mac") continue;
                    const std::string_view field = csv->field(column);
                    if (auto problem =
                            csv_value_problem(job_.kind, row, header[column], field,
                                              is_comment_column(job_.kind, header[column])))
                        add(*problem);
                    if (has_outer_white_space(field)) spaced_[i].add(row);
                }
                if (has_mac) check_mac(row, csv->field(mac_column));
                if (row_read_ &&
                    !row_read_(summary_.rows, share_of(csv->bytes_read(), csv->size()))) {
                    summary_.cancelled = true;
                    return;
                }
            }
        } catch (const Refused& refused) {
            add(refused.finding());  // the rows after it are not read, as in a run
            return;
        } catch (const Failure& failure) {
            problem(Rule::csv_unreadable,
                    std::string(failure.what()) + "; the rows after it were not checked");
            return;
        }
        for (std::size_t i = 0; i < emptied_.size(); ++i) {
            const EmptiedValues& emptied = emptied_[i];
            if (emptied.rows == 0) continue;
            std::string rows;
            for (const std::size_t row : emptied.first_rows)
                rows += (rows.empty() ? "" : ", ") + std::to_string(row);
            if (emptied.rows > emptied.first_rows.size()) rows += ", ...";
            note(Rule::emptied_value,
                 "column " + quoted_text(header[emptying_columns_[i]]) + ": " +
                     std::to_string(emptied.rows) +
                     (emptied.rows == 1 ? " row has an empty field" : " rows have an empty field") +
                     " (row" + (emptied.rows == 1 ? " " : "s ") + rows +
                     "), which empties the template's value in " +
                     (emptied.rows == 1 ? "its device file" : "their device files") +
                     "; fill in the value if the template's should stay");
        }
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (spaced_[i].rows > 0)
                add(outer_white_space_note(header[columns[i]], spaced_[i].rows,
                                           spaced_[i].first_rows));
        if (summary_.rows == 0)
            note(Rule::no_rows,
                 "the CSV settings file has no data rows, so no device file would be written");
    }

    // A quoted field over several lines whose text after a line break holds a comma: most
    // likely a stray double quote that swallowed the rows in between (a value that merely
    // holds a line break, such as an address, passes without a note).
    void note_swallowed_rows(const CsvSettingsReader& csv, std::size_t columns) {
        for (std::size_t column = 0; column < columns; ++column) {
            const std::string_view field = csv.field_at(column);
            const std::size_t line_break = field.find_first_of("\r\n");
            if (line_break == std::string_view::npos ||
                field.find(',', line_break) == std::string_view::npos)
                continue;
            note(Rule::row_over_lines,
                 row_prefix(csv.row_number()) + "a quoted field runs over lines " +
                     std::to_string(csv.first_line()) + " to " + std::to_string(csv.last_line()) +
                     " and holds commas after a line break: a stray double quote may have "
                     "swallowed the rows in between");
            return;
        }
    }

    // Every field check of the manual settings that fails, as a run would make it.
    void check_manual(const ManualSettings& settings) {
        class Listener : public ManualCheckListener {
        public:
            explicit Listener(Checker& checker) : checker_(checker) {}
            bool refused(const Finding& refused) override {
                checker_.add(refused);
                return true;
            }

        private:
            Checker& checker_;
        } listener(*this);
        check_manual_settings(settings, listener);
        // A manual run sets both account keys on every device, empty without a counter.
        if (!template_names_) return;
        const AccountKeys keys = account_keys(account_pair_);
        const struct {
            const std::string& key;
            const std::string& start;
            const char* field;
        } accounts[] = {{keys.user_id, settings.starting_sip_id, "Starting SIP User ID"},
                        {keys.auth_id, settings.starting_auth_id, "Starting SIP Authenticate ID"}};
        for (const auto& account : accounts) {
            const auto value = template_names_->find(account.key);
            if (account.start.empty() && value != template_names_->end() && value->second)
                add(emptied_key_note(account.key, account.field));
        }
    }

    // Findings of the header row; returns the columns whose values are checked (each name
    // once: a repeated name takes the field of its later column for both).
    std::vector<std::size_t> check_header(const std::vector<std::string>& header) {
        std::unordered_map<std::string_view, std::size_t> counts;
        for (const std::string& name : header) ++counts[name];

        std::vector<std::size_t> columns;
        std::unordered_set<std::string_view> seen;
        std::size_t named_columns = 0;  // columns that would set a setting
        std::size_t known_columns = 0;  // of them, the ones the template has
        std::unordered_map<std::string, std::string> folded_names;
        if (template_names_)
            for (const auto& [name, value] : *template_names_)
                folded_names.emplace(folded(name), name);
        for (std::size_t column = 0; column < header.size(); ++column) {
            const std::string& name = header[column];
            // A nameless column is ignored while it stays empty; its rows are checked below.
            if (name.empty() || !seen.insert(name).second) continue;
            columns.push_back(column);
            if (counts[name] > 1)
                note(Rule::repeated_column,
                     "column " + quoted_text(name) + " appears " + std::to_string(counts[name]) +
                         " times in the header; every device gets the value of its last column");
            if (name == "mac") continue;

            if (const std::optional<Finding> problem = column_name_problem(job_.kind, name)) {
                add(*problem);
                continue;
            }
            if (!template_names_) continue;
            ++named_columns;
            const auto known = template_names_->find(name);
            if (known != template_names_->end()) {
                ++known_columns;
                if (known->second) {
                    emptying_columns_.push_back(column);
                    emptied_.emplace_back();
                }
                continue;
            }
            // A column naming an item below a config's child aims at the template too; the
            // note about such columns follows the header's notes.
            if (nested_items_.count(name)) {
                ++known_columns;
                continue;
            }
            if (const auto alike = folded_names.find(folded(name)); alike != folded_names.end()) {
                note(Rule::column_not_in_template,
                     "column " + quoted_text(name) + " is not in the template, but " +
                         quoted_text(alike->second) +
                         " is: names must match exactly (case and spaces count), so it would "
                         "be appended as a setting of its own");
                continue;
            }
            note(Rule::column_not_in_template,
                 "column " + quoted_text(name) +
                     " is not in the template; it will be appended to every device file");
        }
        if (template_doc_)
            if (std::optional<Finding> nested =
                    nested_item_columns(*template_doc_, header, Severity::note))
                add(*nested);
        // One unknown column has its own note; several and none known suggest another file.
        if (named_columns > 1 && known_columns == 0)
            note(Rule::no_known_column,
                 "no column of the CSV settings file is in the template: is this the CSV "
                 "settings file for this template?");
        return columns;
    }

    void check_mac(std::size_t row, std::string_view field) {
        const std::string at = row_prefix(row);
        const std::string mac = normalise_mac(field);
        if (const std::optional<Finding> problem = row_mac_problem(row, mac)) {
            add(*problem);
            return;
        }
        if (const auto first = first_rows_.insert(mac, row)) {
            add(duplicate_mac_problem(*first, row, mac));
            return;
        }
        if (!is_valid_mac(mac)) note(Rule::mac_form, at + mac_form_note(mac));
    }

    // The run itself into the output folder, writing nothing: what it would do to the device
    // files there, and which files there it would leave that are of no device of its own.
    void compare_with_output_folder() {
        class Dry : public Reporter {
        public:
            explicit Dry(const CheckProgress& go_on) : go_on_(go_on) {}
            void problem(const Finding&) override {}  // the check has listed it
            void clear() override {}
            void warning(const Finding& finding) override { warnings.push_back(finding); }
            void device_written(const DeviceWritten& device) override {
                counts.add(device);
                if (device.file_change == Change::changed && changed.size() < shown_names)
                    changed.push_back(path_to_utf8(device.file.filename()));
            }
            void devices_expected(std::size_t count) override { expected_ = count; }
            void input_read(std::uint64_t done, std::uint64_t size) override {
                share_ = share_of(done, size);
            }
            bool cancel_requested() override {
                const double share =
                    expected_ > 0 ? double(counts.total()) / double(expected_) : share_;
                return go_on_ && !go_on_(counts.total(), share);
            }

            DeviceCounts counts;
            std::vector<std::string> changed;  // the first few
            std::vector<Finding> warnings;

        private:
            const CheckProgress& go_on_;
            std::size_t expected_ = 0;
            double share_ = 0;
        } dry(row_read_);

        OutputOptions output;
        output.output_folder = job_.output_folder;
        output.header = job_.header;
        output.dry = true;
        Outcome outcome = Outcome::stopped;
        try {
            if (job_.manual) {
                Ver1ManualJob run;
                static_cast<ManualSettings&>(run) = *job_.manual;
                run.template_path = job_.template_path;
                run.output = output;
                run.sign = job_.sign;
                outcome = run_ver1_manual(run, dry);
            } else if (job_.kind == TemplateKind::ver1) {
                outcome = run_ver1_csv({job_.template_path, job_.csv_path, output, job_.sign}, dry);
            } else {
                outcome = run_ver2({job_.template_path, job_.csv_path, output}, dry);
            }
        } catch (const std::exception&) {
            return;  // what a run would fail at is no file of the folder's; the check said it
        }
        if (outcome == Outcome::cancelled) summary_.cancelled = true;
        if (outcome != Outcome::completed) return;
        if (!dry.counts.all_added()) {
            std::string text =
                "a run would write " +
                std::string(dry.counts.total() == 1
                                ? "1 device file"
                                : std::to_string(dry.counts.total()) + " device files") +
                " into the output folder: " + device_counts_text(dry.counts);
            if (dry.counts.unchanged > 0) text += " (left as they are)";
            if (dry.counts.changed > 0)
                text += "; changed: " + listed_names(dry.changed, dry.counts.changed);
            note(Rule::existing_file, std::move(text));
        }
        // The folder's own warning; the run's others are the check's notes already.
        for (Finding warning : dry.warnings) {
            if (warning.rule != Rule::unlisted_device_files) continue;
            warning.severity = Severity::note;
            add(warning);
        }
    }

    const CheckJob& job_;
    const std::function<void(const Finding&)>& found_;
    const CheckProgress& row_read_;
    CheckSummary summary_;
    TemplateNames template_names_;
    // Items not directly in a config, by name, with their line: a column never reaches them.
    std::unordered_map<std::string, long> nested_items_;
    // The XML template as read, while its columns are checked.
    XmlDocPtr template_doc_;
    // The account pair the TXT template leaves selected.
    AccountPair account_pair_ = AccountPair::none;
    // Columns whose empty field empties a template value, and what their rows did.
    std::vector<std::size_t> emptying_columns_;
    std::vector<EmptiedValues> emptied_;
    // Per checked column: the values with white space at their start or end.
    std::vector<EmptiedValues> spaced_;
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

CheckSummary check_inputs(const CheckJob& job, const std::function<void(const Finding&)>& found,
                          const CheckProgress& row_read) {
    return Checker(job, found, row_read).run();
}

std::string summary_line(const CheckJob& job, const CheckSummary& summary) {
    const auto count = [](std::size_t n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    std::string where;
    if (job.manual)
        where = " in the manual settings";
    else if (summary.cancelled)
        where = " in the first " + count(summary.rows, "row") + " (the check was cancelled)";
    else if (!job.csv_path.empty())
        where = " in " + count(summary.rows, "row");
    if (summary.problems == 0 && summary.notes == 0)
        return "No problems and no notes" + where + ".";
    std::string line;
    if (summary.problems > 0) line = count(summary.problems, "problem");
    if (summary.notes > 0) line += (line.empty() ? "" : ", ") + count(summary.notes, "note");
    return line + where;
}

}  // namespace vn
