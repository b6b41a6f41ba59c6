// Ver 1 device files: putting one setting into the table and writing the fixed layout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/txt_template.h"

namespace vn {

// The header comment's text when the header is empty.
inline constexpr std::string_view default_xml_header = "Vantrel XML Provisioning Configuration";

// Why the writer cannot put an entry's text into a device file as XML, or empty text when it
// can. The writer copies texts as they are held, so a text must already be what XML allows:
// a comment ("comment") neither a character XML forbids nor "--"; a setting's value no such
// character; a blank line's text is never written. The XML escaping of values adds neither.
std::string ver1_text_problem(std::string_view key, std::string_view text);

// A line of the template whose text the writer cannot put into a device file as XML.
struct TemplateTextProblem {
    std::size_t line;
    std::string what;  // "the comment holds ...", "the value of P3 holds ..."
};
// Every such line of a table as the template reader made it, in line order.
std::vector<TemplateTextProblem> template_text_problems(const PValues& table);

// Why the header cannot be the text of its comment line ("holds \"--\", ..."), or empty text;
// an empty header gives the default header, which is fine.
std::string xml_header_problem(std::string_view header);

// The status-line errors of a Ver 1 run that meets such a text. Each names where the text is,
// so the administrator can fix it: nothing is escaped or left out in its place.
std::string template_text_error(const TemplateTextProblem& problem);
std::string xml_header_error(const std::string& problem);
// `problem` as ver1_text_problem gives it, for the field of `column` in CSV row `row`.
std::string csv_value_error(std::size_t row, std::string_view column, const std::string& problem);

// The first error of the table read from the template or of the header, or empty text: what
// a Ver 1 run checks once, before its first device file.
std::string ver1_template_error(const PValues& table, std::string_view header);

// Every CSV column but "mac" becomes an element of a Ver 1 device file, so its name must be
// one an XML reader accepts: a Name of XML 1.0 (fifth edition) over the UTF-8 text, without a
// colon, which would make a namespace prefix that no device file declares.
bool is_xml_element_name(std::string_view name);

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
