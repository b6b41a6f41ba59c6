// CSV settings file reader: a header row of column names, then one device per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/finding.h"

namespace vn {

namespace msg {
// Follows "... is not valid UTF-8 (line N)": how to get a file this program can read.
inline constexpr std::string_view save_as_utf8 =
    "; save it as \"CSV UTF-8\" (the plain \"CSV\" of spreadsheet programs on Windows is "
    "written in the Windows code page)";
}  // namespace msg

// Reads a CSV settings file one row at a time, so memory does not grow with the file.
//
// UTF-8 text, comma-separated, fields optionally in double quotes with doubled quotes
// inside; a quoted field may span lines; rows end at LF, CR LF or CR. A UTF-8 byte-order
// mark at the very start is dropped. A header row with no comma outside double quotes and
// at least one semicolon there (the export of a spreadsheet set to a locale whose list
// separator is ";") makes ";" the separator of the whole file, with the same quoting; one with
// neither a comma nor a semicolon there but a tab (a spreadsheet's "Text (Tab delimited)")
// makes the tab the separator; every other file is comma-separated. The first line is the header
// row even when it is empty. After it, completely empty lines are skipped and do not count as rows,
// and so are rows whose every field is empty (a spreadsheet's leftover lines of only separators):
// they hold no device. Column names are used exactly as they stand. A name that occurs twice takes
// the field of its later column; fields beyond the header are ignored; a row shorter than
// the header has empty text for its missing fields.
//
// A file that cannot be opened or read throws Failure. Text that is not UTF-8 and a quoted
// field that never closes throw Refused (rules csv_not_utf8, csv_open_quote) with the file, the
// physical line and what is wrong; text that is not UTF-8 also gets the fix (save the file as
// "CSV UTF-8").
class CsvSettingsReader {
public:
    explicit CsvSettingsReader(const std::filesystem::path& file);
    // Reads the same format from bytes in memory; `name` stands for the file in messages.
    // `buffer_bytes` is the size of each piece scanned at once; small sizes put the piece
    // boundaries everywhere, which tests and fuzzing use to check that they change nothing.
    CsvSettingsReader(std::string_view bytes, const std::filesystem::path& name,
                      std::size_t buffer_bytes = default_buffer_bytes);

    // The file the rows come from (the name given for bytes in memory), for messages.
    const std::filesystem::path& file() const { return file_; }
    // Column names in header order, repeats included.
    const std::vector<std::string>& header() const { return header_; }
    // Position of the column named exactly "mac" (its later column when repeated), or npos.
    std::size_t mac_column() const { return mac_column_; }
    // The separator the header row chose: ',', ';' or a tab.
    char separator() const { return separator_; }

    // Reads the next data row; false at the end of the file.
    bool next_row();
    // Row number of the row just read: the header is row 1, the first data row 2; skipped
    // empty lines do not count, and a row whose quoted field spans lines counts once.
    std::size_t row_number() const { return row_number_; }
    // The current row's field for the header column at `column`: the field of the later
    // column when the name repeats, empty text when the row is shorter.
    std::string_view field(std::size_t column) const;
    // The current row's MAC field ("mac" column), empty text when there is no such column.
    std::string_view mac() const;
    // The current row's field in the column at `position` itself, whatever its name (a
    // repeated name does not redirect it); empty text when the row is shorter.
    std::string_view field_at(std::size_t position) const;
    // The physical lines the current row spans, first and last (equal unless a quoted field
    // holds a line break).
    std::size_t first_line() const { return first_line_; }
    std::size_t last_line() const { return last_line_; }

    // How far the rows read so far reach into the file, in bytes, and the file's size when
    // it was opened (0 when unknown): a long file's progress, without reading it twice.
    std::uint64_t bytes_read() const { return dropped_ + pos_; }
    std::uint64_t size() const { return size_; }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    static constexpr std::size_t default_buffer_bytes = std::size_t{1} << 16;

private:
    enum class Record { end, empty_line, row };

    // A field's text: nearly always a slice of the read buffer, kept by its offset so the
    // buffer may grow while the record is read; a field with a doubled quote, or with text
    // after its closing quote, has its own copy.
    struct Field {
        std::size_t offset = 0;
        std::size_t length = 0;
        bool owned = false;
        std::string text;  // when owned

        void clear() {
            length = 0;
            owned = false;
            text.clear();
        }
        // Adds the buffer's bytes [offset, offset + n) to the field's text.
        void append(const char* buffer, std::size_t at, std::size_t n);
        std::string_view view(const char* buffer) const {
            return owned ? std::string_view(text) : std::string_view(buffer + offset, length);
        }
    };

    void read_header();
    Record read_record(std::size_t kept);
    void read_field(Field& field);
    // The finding of a quoted field that begins on `start_line` and never closes.
    Finding open_quote(std::size_t start_line) const;
    bool read_more();
    void choose_separator();
    int peek();
    void skip_line_break();

    std::filesystem::path file_;
    std::unique_ptr<std::istream> in_;  // the file, or the bytes given in memory
    // Our own read buffer, scanned in place: no per-character stream calls. The current
    // record's bytes stay in it until the next record begins; the fields point into it.
    std::vector<char> buffer_;
    std::size_t chunk_bytes_;  // how much one read asks for
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    std::uint64_t dropped_ = 0;  // the bytes before buffer_'s start
    std::uint64_t size_ = 0;

    std::vector<std::string> header_;
    std::vector<std::size_t> effective_;  // header position -> position of its later column
    std::size_t mac_column_ = npos;
    char separator_ = ',';
    // Fields of the current row; they are reused from row to row.
    std::vector<Field> fields_;
    std::size_t field_count_ = 0;
    Field ignored_;  // fields beyond the header, read only to be checked
    std::size_t row_number_ = 1;
    std::size_t line_number_ = 1;  // physical line at the read position, for messages
    std::size_t first_line_ = 0;
    std::size_t last_line_ = 0;
    bool any_text_ = false;  // the record just read holds a field that is not empty
    bool header_read_ = false;
    std::size_t reading_column_ = 0;  // the field being read, from 0
};

}  // namespace vn
