// What every generation run does the same way for each device.
#include "engine/generate.h"

#include "engine/csv_settings.h"
#include "engine/enc.h"
#include "engine/files.h"
#include "engine/mac.h"
#include "engine/text.h"
#include "engine/ver1_document.h"

namespace vn {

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

std::string no_mac_message(std::size_t row) {
    return "Row " + std::to_string(row) +
           " in CSV file has no MAC address. Please add a MAC address for it and retry.";
}

std::string duplicate_mac_message(std::size_t earlier_row, std::size_t row, std::string_view mac) {
    return "Rows " + std::to_string(earlier_row) + " and " + std::to_string(row) +
           " in CSV file have the same MAC address \"" + visible(mac) + "\", so both would write " +
           device_file_name(mac) + ". Please correct one of them and retry.";
}

std::size_t first_row_with_device(const std::filesystem::path& csv_file, std::string_view mac) {
    // Equal but for letter case is what DeviceMacs counts as the same device file.
    const std::string wanted = ascii_lower(mac);
    CsvSettingsReader csv(csv_file);
    while (csv.next_row())
        if (ascii_lower(normalise_mac(csv.mac())) == wanted) return csv.row_number();
    return 0;
}

std::vector<std::size_t> nameless_columns(const std::vector<std::string>& header) {
    std::vector<std::size_t> nameless;
    for (std::size_t column = 0; column < header.size(); ++column)
        if (header[column].empty()) nameless.push_back(column);
    return nameless;
}

std::string nameless_column_problem(const CsvSettingsReader& csv,
                                    const std::vector<std::size_t>& nameless) {
    for (const std::size_t column : nameless) {
        if (csv.field_at(column).empty()) continue;
        return "Column " + std::to_string(column + 1) +
               " of the CSV settings file has no name, but row " +
               std::to_string(csv.row_number()) +
               " holds text in it. Please give the column its name or empty it.";
    }
    return {};
}

std::size_t count_stale_copies(const std::string& output_folder) {
    const std::filesystem::path copies = path_from_utf8(output_folder + "/encrypted");
    std::error_code ec;
    if (!std::filesystem::is_directory(copies, ec)) return 0;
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
    return stale;
}

std::string stale_copies_message(std::size_t count) {
    if (count == 1)
        return "1 encrypted copy in the folder \"encrypted\" is older than its device file and "
               "holds earlier settings: encrypt again, or delete it.";
    return std::to_string(count) +
           " encrypted copies in the folder \"encrypted\" are older than their device files and "
           "hold earlier settings: encrypt again, or delete them.";
}

Outcome finish_run(const OutputOptions& output, Reporter& reporter) {
    reporter.clear();
    if (!output.encrypt)
        if (const std::size_t stale = count_stale_copies(output.output_folder); stale > 0)
            reporter.warning(stale_copies_message(stale));
    return Outcome::completed;
}

bool finish_device(const OutputOptions& output, std::string_view mac, Reporter& reporter) {
    if (output.encrypt) write_encrypted_copy(output.output_folder, mac, output.password);
    reporter.device_written(device_file_path(output.output_folder, mac));
    return !reporter.cancel_requested();
}

TxtTemplate read_ver1_template(const std::string& template_path, AccountPair sign,
                               std::string_view header, Reporter& reporter) {
    TxtTemplate read = prepare_txt(path_from_utf8(template_path), sign, reporter);
    reporter.sign_read(read.sign);
    if (!read.table) return read;
    if (const std::string error = ver1_template_error(*read.table, header); !error.empty()) {
        reporter.error(error);
        read.table.reset();
    }
    return read;
}

}  // namespace vn
