// Paths from UTF-8, device file names, opening and reading files: what every layer needs of files.
#include "engine/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#ifndef _WIN32
#include <dirent.h>
#endif

#include "engine/finding.h"
#include "engine/text.h"

namespace vn {

namespace fs = std::filesystem;

fs::path path_from_utf8(const std::string& utf8) {
#if defined(_WIN32) && defined(__cpp_char8_t)
    return fs::path(std::u8string(utf8.begin(), utf8.end())).make_preferred();
#elif defined(_WIN32)
    // Messages then show a Windows path with Windows' separator throughout, not the "/" that
    // joins the output folder and a device file name.
    return fs::u8path(utf8).make_preferred();
#else
    return fs::u8path(utf8);
#endif
}

std::string path_to_utf8(const fs::path& path) {
#ifdef __cpp_char8_t
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.u8string();
#endif
}

std::string device_file_name(std::string_view mac) {
    std::string name;
    append_device_file_name(name, mac);
    return name;
}

void append_device_file_name(std::string& out, std::string_view mac) {
    out.reserve(out.size() + mac.size() + 7);
    out += "cfg";
    for (const char c : mac) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    out += ".xml";
}

std::string quoted(const fs::path& path) {
    return "'" + path_to_utf8(path) + "'";
}

bool FolderEntry::is_regular_file() const {
    if (known_ >= 0) return known_ == 1;
    std::error_code ec;
    return std::filesystem::is_regular_file(folder_ / path_from_utf8(std::string(name_)), ec);
}

void list_folder_entries(const fs::path& folder,
                         const std::function<void(const FolderEntry&)>& visit) {
#ifdef _WIN32
    std::error_code ec;
    for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
        std::error_code type_ec;
        const std::string name = path_to_utf8(entry->path().filename());
        visit(FolderEntry(folder, name, entry->is_regular_file(type_ec) ? 1 : 0));
    }
#else
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    const std::unique_ptr<DIR, int (*)(DIR*)> owner(listing, &::closedir);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        int known = -1;
#ifdef _DIRENT_HAVE_D_TYPE
        if (entry->d_type == DT_REG)
            known = 1;
        else if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            known = 0;
#endif
        visit(FolderEntry(folder, name, known));
    }
#endif
}

FileHandle open_file(const fs::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wide_mode(mode, mode + std::strlen(mode));
    return FileHandle(_wfopen(path.c_str(), wide_mode.c_str()));
#else
    return FileHandle(std::fopen(path.c_str(), mode));
#endif
}

std::string read_file(const fs::path& file) {
    std::error_code ec;
    if (fs::is_directory(file, ec))
        throw Failure("cannot read " + quoted(file) + ": it is a folder");
    const FileHandle in = open_file(file, "rb");
    if (!in) throw Failure("cannot open " + quoted(file) + ": " + std::strerror(errno));
    std::string bytes;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, got);
    const bool failed = std::ferror(in.get());
    const int error_number = errno;
    if (failed) throw Failure("cannot read " + quoted(file) + ": " + std::strerror(error_number));
    return bytes;
}

}  // namespace vn
