// CSV settings file reader: a header row of column names, then one device per row.
#include "engine/csv_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "engine/finding.h"
#include "engine/paths.h"
#include "engine/text.h"

namespace vn {

namespace fs = std::filesystem;

namespace {

std::string reason(int error_number, const char* fallback) {
    return error_number != 0 ? std::generic_category().message(error_number) : fallback;
}

// Line breaks (LF, CR LF or a lone CR) in the text before `offset`.
std::size_t line_breaks_before(std::string_view text, std::size_t offset) {
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++breaks;
        } else if (text[i] == '\r') {
            ++breaks;
            if (i + 1 < offset && text[i + 1] == '\n') ++i;
        }
    }
    return breaks;
}

// The byte in each of the eight bytes of a word.
constexpr std::uint64_t every_byte(unsigned char byte) {
    return 0x0101010101010101ull * byte;
}

// True when one of the word's eight bytes is the byte `every_byte` repeats: a byte equal to
// it becomes zero under the XOR, and only a zero byte sets its high bit in (x - 1) & ~x.
constexpr bool holds_byte(std::uint64_t word, std::uint64_t every) {
    const std::uint64_t x = word ^ every;
    return ((x - every_byte(1)) & ~x & every_byte(0x80)) != 0;
}

}  // namespace

void CsvSettingsReader::Field::append(const char* buffer, std::size_t at, std::size_t n) {
    if (n == 0) return;
    if (!owned) {
        if (length == 0) {
            offset = at;
            length = n;
            return;
        }
        if (offset + length == at) {  // the next bytes of the same slice
            length += n;
            return;
        }
        text.assign(buffer + offset, length);
        owned = true;
    }
    text.append(buffer + at, n);
}

CsvSettingsReader::CsvSettingsReader(const fs::path& file)
    : file_(file), buffer_(2 * default_buffer_bytes), chunk_bytes_(default_buffer_bytes) {
    std::error_code ec;
    if (fs::is_directory(file_, ec))
        throw Failure("cannot open " + quoted(file_) + ": it is a folder");
    errno = 0;
    auto in = std::make_unique<std::ifstream>(file_, std::ios::binary);
    if (!in->is_open())
        throw Failure("cannot open " + quoted(file_) + ": " + reason(errno, "cannot be opened"));
    in_ = std::move(in);
    size_ = fs::file_size(file_, ec);
    if (ec) size_ = 0;
    read_header();
}

CsvSettingsReader::CsvSettingsReader(std::string_view bytes, const fs::path& name,
                                     std::size_t buffer_bytes)
    : file_(name),
      in_(std::make_unique<std::istringstream>(std::string(bytes), std::ios::binary)),
      buffer_(2 * std::max<std::size_t>(buffer_bytes, 1)),
      chunk_bytes_(std::max<std::size_t>(buffer_bytes, 1)),
      size_(bytes.size()) {
    read_header();
}

void CsvSettingsReader::read_header() {
    choose_separator();
    // The first line is the header even when it is empty; an empty one names no column.
    if (read_record(npos) == Record::row)
        for (std::size_t i = 0; i < field_count_; ++i)
            header_.emplace_back(fields_[i].view(buffer_.data()));
    field_count_ = 0;
    header_read_ = true;

    std::unordered_map<std::string_view, std::size_t> last_column;
    for (std::size_t i = 0; i < header_.size(); ++i) last_column[header_[i]] = i;
    effective_.reserve(header_.size());
    for (const std::string& name : header_) effective_.push_back(last_column[name]);
    const auto mac = last_column.find("mac");
    if (mac != last_column.end()) mac_column_ = mac->second;
}

bool CsvSettingsReader::next_row() {
    for (;;) {
        switch (read_record(header_.size())) {
            case Record::end:
                field_count_ = 0;
                return false;
            case Record::empty_line:
                continue;
            case Record::row:
                if (!any_text_) continue;  // only commas: no device, like an empty line
                ++row_number_;
                return true;
        }
    }
}

std::string_view CsvSettingsReader::field(std::size_t column) const {
    if (column >= effective_.size()) return {};
    const std::size_t position = effective_[column];
    if (position >= field_count_) return {};
    return fields_[position].view(buffer_.data());
}

std::string_view CsvSettingsReader::field_at(std::size_t position) const {
    return position < field_count_ ? fields_[position].view(buffer_.data()) : std::string_view();
}

std::string_view CsvSettingsReader::mac() const {
    return mac_column_ == npos ? std::string_view() : field(mac_column_);
}

// Appends the next piece of the file behind what the buffer holds, which grows only when a
// record is longer than the room left; false at the end.
bool CsvSettingsReader::read_more() {
    if (at_end_) return false;
    if (buffer_.size() - end_ < chunk_bytes_) buffer_.resize(end_ + chunk_bytes_);
    errno = 0;
    in_->read(buffer_.data() + end_, static_cast<std::streamsize>(chunk_bytes_));
    const std::streamsize got = in_->gcount();
    if (in_->bad())
        throw Failure("cannot read " + quoted(file_) + ": " + reason(errno, "read error"));
    if (!*in_) at_end_ = true;
    if (got > 0) end_ += static_cast<std::size_t>(got);
    return got > 0;
}

// Drops a byte-order mark and looks at the header row before it is read: spreadsheet
// programs in locales whose decimal mark is a comma export with ";" between the fields.
// Only a header without a comma outside quotes switches, so every comma-separated file
// reads as it always has. The header's bytes stay in the buffer for reading.
void CsvSettingsReader::choose_separator() {
    while (end_ < utf8_byte_order_mark.size() && read_more()) {
    }
    const std::string_view start(buffer_.data(), end_);
    pos_ = start.size() - without_byte_order_mark(start).size();

    // A quote opens a quoted field only at the start of a field, which either separator may
    // begin; a doubled quote inside stays inside.
    enum class State { field_start, unquoted, quoted, quote_in_quoted };
    State state = State::field_start;
    bool comma = false;
    bool semicolon = false;
    bool tab = false;
    for (std::size_t i = pos_;; ++i) {
        if (i == end_ && !read_more()) break;
        const char c = buffer_[i];
        if (state == State::quoted) {
            if (c == '"') state = State::quote_in_quoted;
            continue;
        }
        if ((state == State::quote_in_quoted || state == State::field_start) && c == '"') {
            state = State::quoted;
            continue;
        }
        if (c == '\n' || c == '\r') break;
        if (c == ',' || c == ';' || c == '\t') {
            (c == ',' ? comma : c == ';' ? semicolon : tab) = true;
            state = State::field_start;
        } else {
            state = State::unquoted;
        }
    }
    if (!comma) {
        if (semicolon)
            separator_ = ';';
        else if (tab)
            separator_ = '\t';
    }
}

int CsvSettingsReader::peek() {
    if (pos_ == end_ && !read_more()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
}

void CsvSettingsReader::skip_line_break() {
    const char first = buffer_[pos_++];
    if (first == '\r' && peek() == '\n') ++pos_;
    ++line_number_;
}

// Reads one record into fields_ (only the first `kept` fields; later ones are read into a
// scratch string just to be checked).
CsvSettingsReader::Record CsvSettingsReader::read_record(std::size_t kept) {
    // The last record's bytes are no longer needed: what is left moves to the front once the
    // buffer's second half is reached, so reading on appends instead of growing it.
    if (pos_ == end_) {
        dropped_ += pos_;
        pos_ = end_ = 0;
    } else if (pos_ >= buffer_.size() / 2) {
        dropped_ += pos_;
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    int next = peek();
    if (next < 0) return Record::end;
    if (next == '\n' || next == '\r') {
        skip_line_break();
        return Record::empty_line;
    }
    std::size_t count = 0;
    any_text_ = false;
    first_line_ = line_number_;
    for (;;) {
        Field* field = &ignored_;
        if (count < kept) {
            if (count == fields_.size()) fields_.emplace_back();
            field = &fields_[count];
        }
        reading_column_ = count;
        read_field(*field);
        any_text_ = any_text_ || field->length != 0 || !field->text.empty();
        ++count;
        next = peek();
        if (next == separator_) {
            ++pos_;
            continue;
        }
        last_line_ = line_number_;
        if (next >= 0) skip_line_break();
        break;
    }
    field_count_ = std::min(count, kept);
    return Record::row;
}

Finding CsvSettingsReader::open_quote(std::size_t start_line) const {
    // The record being read: the header, or the data row after the last one counted.
    const bool header = !header_read_;
    const std::string column =
        !header && reading_column_ < header_.size() && !header_[reading_column_].empty()
            ? "column \"" + visible(header_[reading_column_], Escapes::code_points) + "\""
            : "column " + std::to_string(reading_column_ + 1);
    Finding finding{
        Rule::csv_open_quote, Severity::problem,
        "the CSV settings file " + quoted(file_) + " ends inside the quoted field of " +
            (header ? std::string("the header") : "row " + std::to_string(row_number_ + 1)) + ", " +
            column + ", which begins on line " + std::to_string(start_line) +
            ": its double quote has no partner, so the field took in every line after "
            "it. Please remove the stray quote or close it, and retry."};
    finding.row = header ? 1 : row_number_ + 1;
    finding.line = start_line;
    return finding;
}

void CsvSettingsReader::read_field(Field& field) {
    field.clear();
    const std::size_t start_line = line_number_;
    unsigned char high_bits = 0;  // any byte above ASCII, so plain fields skip the UTF-8 check
    if (peek() == '"') {
        ++pos_;
        for (;;) {
            if (pos_ == end_ && !read_more()) throw Refused(open_quote(start_line));
            const char* data = buffer_.data();
            std::size_t stop = pos_;
            while (stop < end_ && data[stop] != '"' && data[stop] != '\n' && data[stop] != '\r')
                high_bits |= static_cast<unsigned char>(data[stop++]);
            field.append(data, pos_, stop - pos_);
            pos_ = stop;
            if (stop == end_) continue;
            const char c = data[stop];
            ++pos_;
            if (c == '"') {
                if (peek() != '"') break;               // the closing quote
                field.append(buffer_.data(), pos_, 1);  // the second of a doubled quote
                ++pos_;
                continue;
            }
            // A line break inside quotes is part of the field, exactly as in the file.
            field.append(data, stop, 1);
            if (c == '\r' && peek() == '\n') {
                field.append(buffer_.data(), pos_, 1);
                ++pos_;
            }
            ++line_number_;
        }
    }
    // Unquoted text, or whatever follows a closing quote, up to the next separator or row end:
    // eight bytes at a time while none of them ends the field, then byte by byte.
    const char separator = separator_;
    const std::uint64_t separators = every_byte(static_cast<unsigned char>(separator));
    while (pos_ < end_ || read_more()) {
        const char* data = buffer_.data();
        const std::size_t end = end_;
        std::size_t stop = pos_;
        std::uint64_t passed = 0;  // the words passed over, OR-ed together
        for (std::uint64_t word; stop + 8 <= end; stop += 8) {
            std::memcpy(&word, data + stop, sizeof word);
            if (holds_byte(word, separators) || holds_byte(word, every_byte('\n')) ||
                holds_byte(word, every_byte('\r')))
                break;
            passed |= word;
        }
        if (passed & every_byte(0x80)) high_bits |= 0x80;
        while (stop < end && data[stop] != separator && data[stop] != '\n' && data[stop] != '\r')
            high_bits |= static_cast<unsigned char>(data[stop++]);
        field.append(data, pos_, stop - pos_);
        pos_ = stop;
        if (stop < end_) break;
    }

    if ((high_bits & 0x80) == 0) return;
    const std::string_view text = field.view(buffer_.data());
    const std::size_t bad = first_invalid_utf8(text);
    if (bad != npos)
        throw Refused(Finding{Rule::csv_not_utf8, Severity::problem,
                              "the CSV settings file " + quoted(file_) +
                                  " is not valid UTF-8 (line " +
                                  std::to_string(start_line + line_breaks_before(text, bad)) + ")" +
                                  std::string(msg::save_as_utf8)});
}

}  // namespace vn
