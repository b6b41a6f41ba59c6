// Ver 1 device files: putting one setting into the table and writing the fixed layout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/txt_template.h"

namespace vn {

// The text of the device files of a run that changes the same entries of the table for every
// device: everything around those entries is made once, and each device's text is that with
// its MAC and the changing texts put in. It gives what append_ver1_document gives as long as
// no entry is added to the table and only the varying ones change their text.
class Ver1Layout {
public:
    // `varying`: the line numbers of the entries whose text changes from device to device.
    Ver1Layout(const PValues& table, std::vector<std::size_t> varying, std::string_view header);

    // The device file's text, with LF line ends, appended to `out`.
    void append(std::string& out, std::string_view mac, const PValues& table) const;

private:
    struct Slot {
        std::size_t line;   // the entry whose text goes here
        std::string after;  // the fixed text that follows it
    };
    std::string head_;       // up to the MAC
    std::string after_mac_;  // from the MAC to the first varying text
    std::vector<Slot> slots_;
    std::size_t fixed_size_ = 0;
};

// The Ver 1 device file's text, with LF line ends.
std::string ver1_document(std::string_view mac, const PValues& table, std::string_view header);
// The same text appended to `out`, so a run can keep one buffer for all its devices.
void append_ver1_document(std::string& out, std::string_view mac, const PValues& table,
                          std::string_view header);

// The device file's text from a run's layout, with the given line ending, in `buffer` (its old
// content is dropped), so that a run writing many devices reuses one allocation.
void make_ver1_text(std::string& buffer, std::string_view mac, const Ver1Layout& layout,
                    const PValues& table, std::string_view line_ending);

// Writes the device file "cfg<mac in lower case>.xml" into the output folder, with the given
// line ending, replacing an existing file atomically. Throws Failure.
void write_ver1_document(const std::string& output_folder, std::string_view mac,
                         const PValues& table, std::string_view header,
                         std::string_view line_ending);
// The same, building the text in `buffer` (its old content is dropped) so that a run
// writing many devices reuses one allocation.
void write_ver1_document(const std::string& output_folder, std::string_view mac,
                         const PValues& table, std::string_view header,
                         std::string_view line_ending, std::string& buffer);
// The same from a run's layout.
void write_ver1_document(const std::string& output_folder, std::string_view mac,
                         const Ver1Layout& layout, const PValues& table,
                         std::string_view line_ending, std::string& buffer);

}  // namespace vn
