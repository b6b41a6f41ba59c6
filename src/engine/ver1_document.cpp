// Ver 1 device files: putting one setting into the table and writing the fixed layout.
#include "engine/ver1_document.h"

#include <algorithm>

#include "engine/files.h"
#include "engine/input_rules.h"
#include "engine/text.h"
#include "engine/xml_text.h"

namespace vn {

namespace {

// What a line entry writes: nothing, a comment line, a blank line or a setting element.
enum class Line { none, comment, blank, setting };

Line line_kind(std::string_view key) {
    if (key.empty()) return Line::none;
    if (key == "comment") return Line::comment;
    if (key == "blank") return Line::blank;
    return Line::setting;
}

}  // namespace

Ver1Layout::Ver1Layout(const PValues& table, std::vector<std::size_t> varying,
                       std::string_view header) {
    if (header.empty()) header = default_xml_header;
    std::sort(varying.begin(), varying.end());
    head_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!-- ";
    head_ += header;
    head_ += " -->\n<vn_provision version=\"1\">\n<mac>";

    // The fixed text being made: after the MAC, then after each varying text in turn.
    const auto fixed = [this]() -> std::string& {
        return slots_.empty() ? after_mac_ : slots_.back().after;
    };
    after_mac_ = "</mac>\n  <config version=\"1\">\n";
    std::size_t number = 0;
    for (const LineEntry& entry : table.entries()) {
        ++number;
        const bool varies = std::binary_search(varying.begin(), varying.end(), number);
        switch (line_kind(entry.key)) {
            case Line::none:  // writes nothing, whatever its text
                break;
            case Line::blank:  // its text is never written
                fixed() += '\n';
                break;
            case Line::comment:
                fixed() += "    <!-- ";
                if (varies) {
                    slots_.push_back({number, " -->\n"});
                } else {
                    fixed() += entry.text;
                    fixed() += " -->\n";
                }
                break;
            case Line::setting:
                fixed() += "    <";
                fixed() += entry.key;
                fixed() += '>';
                if (varies) {
                    slots_.push_back({number, "</"});
                } else {
                    fixed() += entry.text;
                    fixed() += "</";
                }
                fixed() += entry.key;
                fixed() += ">\n";
                break;
        }
    }
    fixed() += "\n  </config>\n</vn_provision>\n";

    fixed_size_ = head_.size() + after_mac_.size();
    for (const Slot& slot : slots_) fixed_size_ += slot.after.size();
}

void Ver1Layout::append(std::string& out, std::string_view mac, const PValues& table) const {
    std::size_t size = fixed_size_ + mac.size() + mac.size() / 2;
    for (const Slot& slot : slots_) size += table.line(slot.line).text.size();
    out.reserve(out.size() + size);
    out += head_;
    append_xml_escaped(out, mac);
    out += after_mac_;
    for (const Slot& slot : slots_) {
        out += table.line(slot.line).text;
        out += slot.after;
    }
}

void Ver1Layout::append(std::string& out, std::string_view mac, const PValues& table,
                        std::vector<std::pair<std::size_t, std::size_t>>& spans) const {
    spans.clear();
    out += head_;
    std::size_t start = out.size();
    append_xml_escaped(out, mac);
    spans.emplace_back(start, out.size() - start);
    out += after_mac_;
    for (const Slot& slot : slots_) {
        start = out.size();
        out += table.line(slot.line).text;
        spans.emplace_back(start, out.size() - start);
        out += slot.after;
    }
}

const std::string& Ver1Texts::make(std::string_view mac, const PValues& table,
                                   std::string_view line_ending) {
    mac_.clear();
    append_xml_escaped(mac_, mac);
    const auto piece = [&](std::size_t k) -> std::string_view {
        return k == 0 ? std::string_view(mac_)
                      : std::string_view(table.line(layout_.slots_[k - 1].line).text);
    };
    bool same_lengths = !spans_.empty();
    for (std::size_t k = 0; same_lengths && k < spans_.size(); ++k)
        same_lengths = piece(k).size() == spans_[k].second;
    if (same_lengths) {
        for (std::size_t k = 0; k < spans_.size(); ++k)
            text_.replace(spans_[k].first, spans_[k].second, piece(k));
        return text_;
    }
    text_.clear();
    layout_.append(text_, mac, table, spans_);
    if (line_ending != "\n") {
        // Every LF becomes the line ending, also one inside a text: the pieces move.
        text_ = with_line_endings(text_, line_ending);
        spans_.clear();
    }
    return text_;
}

void append_ver1_document(std::string& out, std::string_view mac, const PValues& table,
                          std::string_view header) {
    Ver1Layout(table, {}, header).append(out, mac, table);
}

std::string ver1_document(std::string_view mac, const PValues& table, std::string_view header) {
    std::string out;
    append_ver1_document(out, mac, table, header);
    return out;
}

void make_ver1_text(std::string& buffer, std::string_view mac, const Ver1Layout& layout,
                    const PValues& table, std::string_view line_ending) {
    buffer.clear();
    layout.append(buffer, mac, table);
    // Every LF becomes the line ending, also one inside a text (a CSV field may span lines).
    if (line_ending != "\n") buffer = with_line_endings(buffer, line_ending);
}

void write_ver1_document(const std::string& output_folder, std::string_view mac,
                         const Ver1Layout& layout, const PValues& table,
                         std::string_view line_ending, std::string& buffer) {
    make_ver1_text(buffer, mac, layout, table, line_ending);
    write_file_atomically(device_file_path(output_folder, mac), buffer);
}

void write_ver1_document(const std::string& output_folder, std::string_view mac,
                         const PValues& table, std::string_view header,
                         std::string_view line_ending, std::string& buffer) {
    write_ver1_document(output_folder, mac, Ver1Layout(table, {}, header), table, line_ending,
                        buffer);
}

void write_ver1_document(const std::string& output_folder, std::string_view mac,
                         const PValues& table, std::string_view header,
                         std::string_view line_ending) {
    std::string buffer;
    write_ver1_document(output_folder, mac, table, header, line_ending, buffer);
}

}  // namespace vn
