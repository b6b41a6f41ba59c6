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

bool finish_device(const OutputOptions& output, std::string_view mac, Reporter& reporter) {
    if (output.encrypt) write_encrypted_copy(output.output_folder, mac, output.password);
    reporter.device_written(device_file_path(output.output_folder, mac));
    return !reporter.cancel_requested();
}

}  // namespace vn
