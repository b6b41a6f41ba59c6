// Ver 1 device files: putting one setting into the table and writing the fixed layout.
#include "ver1_document.h"

#include <libxml/tree.h>

#include "files.h"

namespace vn {

bool is_xml_element_name(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    return xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

void set_p_value(PValues& table, const std::string& key, const std::string& text) {
    const auto found = table.first_line_.find(key);
    if (found != table.first_line_.end()) {
        table.entries_[found->second - 1].text = text;
        return;
    }
    table.append(LineEntry{key, text});
}

void append_ver1_document(std::string& out, std::string_view mac, const PValues& table,
                          std::string_view header) {
    if (header.empty()) header = default_xml_header;

    // One pass to size the text, so the buffer grows at most once per device.
    std::size_t size = 160 + header.size() + 6 * mac.size();
    for (const LineEntry& entry : table.entries())
        if (!entry.key.empty()) size += 2 * entry.key.size() + entry.text.size() + 16;
    out.reserve(out.size() + size);

    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    out += "<!-- ";
    out += header;
    out += " -->\n";
    out += "<vn_provision version=\"1\">\n";
    out += "<mac>";
    append_xml_escaped(out, mac);
    out += "</mac>\n";
    out += "  <config version=\"1\">\n";
    for (const LineEntry& entry : table.entries()) {
        if (entry.key.empty()) continue;
        if (entry.key == "comment") {
            out += "    <!-- ";
            out += entry.text;
            out += " -->\n";
        } else if (entry.key == "blank") {
            out += '\n';
        } else {
            out += "    <";
            out += entry.key;
            out += '>';
            out += entry.text;
            out += "</";
            out += entry.key;
            out += ">\n";
        }
    }
    out += "\n  </config>\n</vn_provision>\n";
}

std::string ver1_document(std::string_view mac, const PValues& table, std::string_view header) {
    std::string out;
    append_ver1_document(out, mac, table, header);
    return out;
}

void write_ver1_document(const std::string& output_folder, std::string_view mac,
                         const PValues& table, std::string_view header,
                         std::string_view line_ending, std::string& buffer) {
    buffer.clear();
    append_ver1_document(buffer, mac, table, header);
    // Every LF becomes the line ending, also one inside a text (a CSV field may span lines).
    if (line_ending != "\n") buffer = with_line_endings(buffer, line_ending);
    write_file_atomically(device_file_path(output_folder, mac), buffer);
}

void write_ver1_document(const std::string& output_folder, std::string_view mac,
                         const PValues& table, std::string_view header,
                         std::string_view line_ending) {
    std::string buffer;
    write_ver1_document(output_folder, mac, table, header, line_ending, buffer);
}

}  // namespace vn
