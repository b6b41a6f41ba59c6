// What every generation run does the same way for each device.
#include "engine/generate.h"

#include "engine/csv_settings.h"
#include "engine/enc.h"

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

bool finish_device(const OutputOptions& output, std::string_view mac, Reporter& reporter) {
    if (output.encrypt) write_encrypted_copy(output.output_folder, mac, output.password);
    reporter.device_written(device_file_path(output.output_folder, mac));
    return !reporter.cancel_requested();
}

}  // namespace vn
