// Device file paths, line endings and atomic file replacement: how a run writes its files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/paths.h"

namespace vn {

// The platform's line ending for text files.
#ifdef _WIN32
inline constexpr std::string_view platform_line_ending = "\r\n";
#else
inline constexpr std::string_view platform_line_ending = "\n";
#endif

// The output folder, then "/cfg", the MAC in lower case and ".xml".
std::filesystem::path device_file_path(const std::string& output_folder, std::string_view mac);
// The same file name inside the subfolder "encrypted" of the output folder.
std::filesystem::path encrypted_copy_path(const std::string& output_folder, std::string_view mac);

// Every LF of the text becomes the given line ending.
std::string with_line_endings(std::string_view text, std::string_view line_ending);

// A new file opened for writing in binary mode, or empty with errno set (EEXIST when anything
// of that name is there already): an existing file is never opened, so two writers can never
// share a temporary file.
FileHandle create_new_file(const std::filesystem::path& path);

// A file written under a temporary name in the target's folder and renamed over the
// target by commit(), so a failure never leaves a half-written file where a phone could
// fetch it, and an earlier file of that name stays intact until the new one is complete.
// Destroyed without commit(), it removes the temporary file.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);  // throws Failure
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const void* data, std::size_t size);  // throws Failure
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    void commit();  // close and rename; throws Failure

    const std::filesystem::path& target() const { return target_; }

private:
    // Bytes are handed to the file in pieces of about this size; a device file is smaller.
    static constexpr std::size_t write_size = std::size_t{1} << 16;
    // A piece at least this large, written when nothing is pending, is not copied.
    static constexpr std::size_t direct_size = std::size_t{1} << 12;

    void hand_over(const void* data, std::size_t size);  // throws Failure
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path::string_type temporary_;  // empty once renamed or removed
    // The temporary file, written with the system's own calls; -1 once closed. Small pieces
    // are gathered in pending_ and handed over together, so a device file or a copy costs one
    // write call.
    int fd_ = -1;
    std::string pending_;  // written but not yet handed to the file
};

// What a run did to a file it had to write.
enum class Change {
    added,      // nothing of that name was there: the file was written
    changed,    // a file of that name held other bytes: it was replaced
    unchanged,  // a file of that name held exactly these bytes: it was left untouched
};

// A file's time of last change in nanoseconds (whole seconds on Windows), only to be compared
// with another of the same system.
using FileTime = std::int64_t;

// A file of a run's name, compared with the bytes the run has for it.
struct Compared {
    Change change = Change::added;
    FileTime modified = 0;  // when unchanged: the file's time of last change
};

// A file of a run's name read whole when it has the size the run expects, into a buffer the
// run keeps for all its files.
struct FoundFile {
    enum Kind {
        missing,  // nothing of that name
        other,    // something else: not a regular file, another size, or not readable
        read,     // a regular file of that size, now in the buffer
    } kind = missing;
    FileTime modified = 0;  // when read: its time of last change
};
// One open (which fails fast when nothing is there), one look at its size and, when it is the
// expected one, one read. Never throws.
FoundFile read_file_of_size(const std::filesystem::path& file, std::uintmax_t size,
                            std::string& buffer);

// How `bytes` compare with the file at `target`: added when nothing of that name is there,
// unchanged when it is a regular file holding exactly them, changed otherwise (also when it
// cannot be read: writing it then says why). A file of another size is not read; `buffer`
// receives one of the same size. Never throws.
Compared compare_with_file(const std::filesystem::path& target, std::string_view bytes,
                           std::string& buffer);

namespace msg {
// Why a device file or copy could not replace an earlier file of its name on Windows, where a
// read-only file cannot be replaced.
inline constexpr std::string_view read_only_file =
    "the file is read-only; clear its read-only attribute or remove it, then run again";
}  // namespace msg

// Writes the bytes to the target through an AtomicFile.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);
// The same, unless the file there holds exactly these bytes already: that file is left
// untouched (its contents, its time, its inode). With `dry`, only compares. `buffer` as for
// compare_with_file. Throws Failure.
Compared write_file_if_changed(const std::filesystem::path& target, std::string_view bytes,
                               std::string& buffer, bool dry = false);

}  // namespace vn
