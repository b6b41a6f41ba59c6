// Paths, device file names, line endings and atomic file replacement.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vn {

// The platform's line ending for text files.
#ifdef _WIN32
inline constexpr std::string_view platform_line_ending = "\r\n";
#else
inline constexpr std::string_view platform_line_ending = "\n";
#endif

// Paths arrive as UTF-8 text from the window and the command line.
std::filesystem::path path_from_utf8(const std::string& utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// "cfg" + the MAC in lower case + ".xml"
std::string device_file_name(std::string_view mac);
// The output folder, then "/cfg", the MAC in lower case and ".xml".
std::filesystem::path device_file_path(const std::string& output_folder, std::string_view mac);
// The same file name inside the subfolder "encrypted" of the output folder.
std::filesystem::path encrypted_copy_path(const std::string& output_folder, std::string_view mac);

// Every LF of the text becomes the given line ending.
std::string with_line_endings(std::string_view text, std::string_view line_ending);

// Closes a file opened by open_file.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file with fopen's mode, by its wide path on Windows so that every name works;
// empty with errno set when it cannot be opened.
FileHandle open_file(const std::filesystem::path& path, const char* mode);

// The whole file as bytes; throws Failure naming the file and the reason.
std::string read_file(const std::filesystem::path& file);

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
    void commit();  // flush, close and rename; throws Failure

    const std::filesystem::path& target() const { return target_; }

private:
    // Bytes are handed to the file in pieces of about this size; a device file is smaller.
    static constexpr std::size_t write_size = std::size_t{1} << 16;
    // A piece at least this large, written when nothing is pending, is not copied.
    static constexpr std::size_t direct_size = std::size_t{1} << 12;

    void hand_over(const void* data, std::size_t size);  // throws Failure
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    std::string pending_;  // written but not yet handed to the file
};

namespace msg {
// Why a device file or copy could not replace an earlier file of its name on Windows, where a
// read-only file cannot be replaced.
inline constexpr std::string_view read_only_file =
    "the file is read-only; clear its read-only attribute or remove it, then run again";
}  // namespace msg

// Writes the bytes to the target through an AtomicFile.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// "'path': reason" for messages, with the path in UTF-8.
std::string quoted(const std::filesystem::path& path);

}  // namespace vn
