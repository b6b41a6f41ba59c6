// Paths from UTF-8, device file names, opening and reading files: what every layer needs of files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vn {

// Paths arrive as UTF-8 text from the window and the command line.
std::filesystem::path path_from_utf8(const std::string& utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// "'path'" for messages, with the path in UTF-8.
std::string quoted(const std::filesystem::path& path);

// "cfg" + the MAC in lower case + ".xml"
std::string device_file_name(std::string_view mac);
// The same appended to `out`, for a run that keeps one buffer for the names of all its devices.
void append_device_file_name(std::string& out, std::string_view mac);

// One entry of a folder being listed: its name in UTF-8, and whether it is a regular file
// (through a symbolic link, too), asked only when needed.
class FolderEntry {
public:
    FolderEntry(const std::filesystem::path& folder, std::string_view name, int known)
        : folder_(folder), name_(name), known_(known) {}
    std::string_view name() const { return name_; }
    bool is_regular_file() const;

private:
    const std::filesystem::path& folder_;
    std::string_view name_;
    int known_;  // 1 a regular file, 0 something else, -1 not known without a look
};

// Calls `visit` for each entry of the folder but "." and "..", in the system's order; nothing
// when the folder cannot be read. Unlike std::filesystem's iterator it makes no path for an
// entry, so listing a folder of a run's thousands of device files costs little per file.
void list_folder_entries(const std::filesystem::path& folder,
                         const std::function<void(const FolderEntry&)>& visit);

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

}  // namespace vn
