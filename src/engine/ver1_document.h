// Ver 1 device files: putting one setting into the table and writing the fixed layout.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/txt_template.h"

namespace vn {

class Ver1Texts;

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
    // The same, telling where the MAC and each varying text (in line order) start in `out`
    // and how long they are: `spans` gets one pair per piece, the MAC first.
    void append(std::string& out, std::string_view mac, const PValues& table,
                std::vector<std::pair<std::size_t, std::size_t>>& spans) const;

private:
    friend class Ver1Texts;

    struct Slot {
        std::size_t line;   // the entry whose text goes here
        std::string after;  // the fixed text that follows it
    };
    std::string head_;       // up to the MAC
    std::string after_mac_;  // from the MAC to the first varying text
    std::vector<Slot> slots_;
    std::size_t fixed_size_ = 0;
};

// The texts of a run's devices one after another, from one layout, each what make_ver1_text
// gives. The text of the device before is kept: when the MAC and every varying text have the
// lengths they had there, only they are written over it in place (a manual run, where only the
// MAC and the account IDs change, and a counter only now and then grows a digit); otherwise
// the text is made afresh.
class Ver1Texts {
public:
    explicit Ver1Texts(const Ver1Layout& layout) : layout_(layout) {}
    const std::string& make(std::string_view mac, const PValues& table,
                            std::string_view line_ending);

private:
    const Ver1Layout& layout_;
    std::string text_;
    std::string mac_;  // the MAC escaped
    // Where the MAC and the varying texts stand in text_; empty when it cannot be written over
    // (another line ending, which changes where they stand).
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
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
