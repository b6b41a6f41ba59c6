// What every generation run does the same way for each device.
#include "generate.h"

#include "enc.h"

namespace vn {

std::string mac_file_name_problem(std::string_view mac) {
    const bool bad = mac.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
    if (!bad) return {};
    std::string shown;
    for (char c : mac) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return "The MAC address \"" + shown +
           "\" cannot name a device file: it holds a slash, a backslash or a NUL character.";
}

void finish_device(const OutputOptions& output, std::string_view mac, Reporter& reporter) {
    if (output.encrypt) write_encrypted_copy(output.output_folder, mac, output.password);
    reporter.device_written(device_file_path(output.output_folder, mac));
}

}  // namespace vn
