// What every generation run does the same way for each device.
#include "engine/generate.h"

#include "engine/csv_settings.h"
#include "engine/enc.h"
#include "engine/files.h"
#include "engine/mac.h"
#include "engine/text.h"

namespace vn {

CheckedCsvRows::CheckedCsvRows(TemplateKind kind, const std::string& csv_path)
    : kind_(kind),
      file_(path_from_utf8(csv_path)),
      csv_(std::make_unique<CsvSettingsReader>(file_)),
      nameless_(nameless_columns(csv_->header())) {
    const std::vector<std::string>& names = csv_->header();
    for (std::size_t column = 0; column < names.size(); ++column) {
        if (names[column] == "mac" || names[column].empty()) continue;
        settings_.push_back(column);
        comments_.push_back(is_comment_column(kind, names[column]));
    }
}

CheckedCsvRows::~CheckedCsvRows() = default;

const std::vector<std::string>& CheckedCsvRows::header() const {
    return csv_->header();
}

std::size_t CheckedCsvRows::row() const {
    return csv_->row_number();
}

std::string_view CheckedCsvRows::field(std::size_t column) const {
    return csv_->field(column);
}

bool CheckedCsvRows::stop(const Finding& problem, Reporter& reporter) {
    reporter.problem(problem);
    stopped_ = true;
    return false;
}

bool CheckedCsvRows::next(Reporter& reporter) {
    if (stopped_ || !csv_->next_row()) return false;
    const std::size_t row = csv_->row_number();
    if (csv_->mac_column() == CsvSettingsReader::npos)
        return stop(no_mac_column_problem(row), reporter);
    for (const std::size_t column : nameless_)
        if (auto problem = nameless_column_problem(*csv_, column)) return stop(*problem, reporter);
    if (auto problem = swallowed_rows_problem(*csv_)) return stop(*problem, reporter);
    const std::vector<std::string>& names = csv_->header();
    if (!names_checked_) {
        for (const std::size_t column : settings_)
            if (auto problem = column_name_problem(kind_, names[column]))
                return stop(*problem, reporter);
        names_checked_ = true;
    }
    // A value XML cannot hold stops the run at its row: the rows before are complete.
    for (std::size_t i = 0; i < settings_.size(); ++i) {
        const std::size_t column = settings_[i];
        if (auto problem =
                csv_value_problem(kind_, row, names[column], csv_->field(column), comments_[i]))
            return stop(*problem, reporter);
    }
    mac_ = normalise_mac(csv_->mac());
    if (auto problem = row_mac_problem(row, mac_)) return stop(*problem, reporter);
    if (devices_.insert(mac_, row))
        return stop(duplicate_mac_problem(first_row_with_device(file_, mac_), row, mac_), reporter);
    // Written, as some setups want, and said when the run is done.
    if (!is_valid_mac(mac_) && not_mac_count_++ < items_named) not_macs_.push_back({row, mac_});
    return true;
}

std::vector<Finding> CheckedCsvRows::warnings() const {
    if (not_mac_count_ == 0) return {};
    return {names_not_macs_warning(not_macs_, not_mac_count_)};
}

std::optional<std::size_t> count_csv_rows(const std::string& csv_path) {
    try {
        CsvSettingsReader reader(path_from_utf8(csv_path));
        std::size_t rows = 0;
        while (reader.next_row()) ++rows;
        return rows;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::size_t first_row_with_device(const std::filesystem::path& csv_file, std::string_view mac) {
    // Equal but for letter case is what DeviceMacs counts as the same device file.
    const std::string wanted = ascii_lower(mac);
    CsvSettingsReader csv(csv_file);
    while (csv.next_row())
        if (ascii_lower(normalise_mac(csv.mac())) == wanted) return csv.row_number();
    return 0;
}

std::optional<Finding> stale_copies(const std::string& output_folder, Severity severity) {
    const std::filesystem::path copies = path_from_utf8(output_folder + "/encrypted");
    std::error_code ec;
    if (!std::filesystem::is_directory(copies, ec)) return std::nullopt;
    std::size_t stale = 0;
    for (std::filesystem::directory_iterator entry(copies, ec), end; !ec && entry != end;
         entry.increment(ec)) {
        const std::filesystem::path copy = entry->path();
        const std::string name = path_to_utf8(copy.filename());
        if (name.size() < 7 || name.compare(0, 3, "cfg") != 0 ||
            name.compare(name.size() - 4, 4, ".xml") != 0)
            continue;
        std::error_code copy_ec;
        std::error_code device_ec;
        const auto copy_time = std::filesystem::last_write_time(copy, copy_ec);
        const auto device_time =
            std::filesystem::last_write_time(copies.parent_path() / copy.filename(), device_ec);
        if (!copy_ec && !device_ec && copy_time < device_time) ++stale;
    }
    if (stale == 0) return std::nullopt;
    Finding finding{Rule::stale_copies, severity,
                    stale == 1 ? "1 encrypted copy in the folder \"encrypted\" is older than its "
                                 "device file and holds earlier settings: encrypt again, or "
                                 "delete it."
                               : std::to_string(stale) +
                                     " encrypted copies in the folder \"encrypted\" are older "
                                     "than their device files and hold earlier settings: encrypt "
                                     "again, or delete them."};
    finding.row = stale;
    return finding;
}

Outcome finish_run(const OutputOptions& output, Reporter& reporter,
                   const std::vector<Finding>& warnings) {
    reporter.clear();
    for (const Finding& warning : warnings) reporter.warning(warning);
    if (!output.encrypt)
        if (const auto stale = stale_copies(output.output_folder, Severity::warning))
            reporter.warning(*stale);
    return Outcome::completed;
}

bool finish_device(const OutputOptions& output, std::string_view mac, Reporter& reporter) {
    if (output.encrypt) write_encrypted_copy(output.output_folder, mac, output.password);
    reporter.device_written(device_file_path(output.output_folder, mac));
    return !reporter.cancel_requested();
}

TxtTemplate read_ver1_template(const std::string& template_path, AccountPair sign,
                               std::string_view header, Reporter& reporter) {
    TxtTemplate read = prepare_txt(path_from_utf8(template_path), sign);
    reporter.sign_read(read.sign);
    if (!read.table) {
        reporter.problem(*read.problem);
        return read;
    }
    // Every line's text first, then the header: the first problem stops the run.
    std::vector<Finding> problems = template_text_problems(*read.table);
    if (problems.empty())
        if (std::optional<Finding> header_problem = xml_header_problem(header))
            problems.push_back(std::move(*header_problem));
    if (!problems.empty()) {
        reporter.problem(problems.front());
        read.table.reset();
    }
    return read;
}

}  // namespace vn
