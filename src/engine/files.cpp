// Paths, device file names, line endings and atomic file replacement.
#include "engine/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "engine/report.h"
#include "engine/text.h"

namespace vn {

namespace fs = std::filesystem;

fs::path path_from_utf8(const std::string& utf8) {
#if defined(_WIN32) && defined(__cpp_char8_t)
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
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
    return "cfg" + ascii_lower(mac) + ".xml";
}

fs::path device_file_path(const std::string& output_folder, std::string_view mac) {
    return path_from_utf8(output_folder + "/" + device_file_name(mac));
}

fs::path encrypted_copy_path(const std::string& output_folder, std::string_view mac) {
    return path_from_utf8(output_folder + "/encrypted/" + device_file_name(mac));
}

std::string with_line_endings(std::string_view text, std::string_view line_ending) {
    if (line_ending == "\n") return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += line_ending;
        else
            out += c;
    }
    return out;
}

std::string quoted(const fs::path& path) {
    return "'" + path_to_utf8(path) + "'";
}

namespace {

std::string reason(int error_number) {
    return std::strerror(error_number);
}

}  // namespace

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
    if (!in) throw Failure("cannot open " + quoted(file) + ": " + reason(errno));
    std::string bytes;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, got);
    const bool failed = std::ferror(in.get());
    const int error_number = errno;
    if (failed) throw Failure("cannot read " + quoted(file) + ": " + reason(error_number));
    return bytes;
}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const fs::path folder = target_.parent_path();
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        const std::string suffix = ".tmp" + std::to_string(random() % 1000000000);
        temporary_ = folder / path_from_utf8("." + path_to_utf8(target_.filename()) + suffix);
        file_ = open_file(temporary_, "wbx").release();
        if (!file_ && errno != EEXIST) break;
    }
    if (!file_) {
        // The folder is looked at only when the file cannot be made: a run writes thousands
        // of files into one folder, and each look is a system call.
        const int error_number = errno;
        temporary_.clear();
        std::error_code ec;
        if (!folder.empty() && !fs::is_directory(folder, ec)) {
            // A file where the output folder should be is a different fix from a missing folder.
            const bool something_else = fs::exists(fs::symlink_status(folder, ec));
            throw Failure("cannot write " + quoted(target_) + ": " +
                          (something_else ? quoted(folder) + " is not a folder"
                                          : "the folder " + quoted(folder) + " does not exist"));
        }
        throw Failure("cannot write " + quoted(target_) + ": " + reason(error_number));
    }
    // Small pieces are gathered in pending_ and handed over together, so a device file or a
    // copy costs one write call; unbuffered, the stream neither copies them again nor asks
    // the system for the file's block size.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() noexcept {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ec;
        fs::remove(temporary_, ec);
        temporary_.clear();
    }
}

void AtomicFile::write(const void* data, std::size_t size) {
    if (!file_) throw Failure("cannot write " + quoted(target_) + ": the file is closed");
    // A large piece with nothing before it goes straight to the file: a whole device file
    // written at once costs one call and no copy.
    if (pending_.empty() && size >= direct_size) {
        hand_over(data, size);
        return;
    }
    if (pending_.size() + size > write_size) {
        hand_over(pending_.data(), pending_.size());
        pending_.clear();
        if (size >= write_size) {
            hand_over(data, size);
            return;
        }
    }
    if (pending_.capacity() < write_size) pending_.reserve(write_size);
    pending_.append(static_cast<const char*>(data), size);
}

void AtomicFile::hand_over(const void* data, std::size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        const int error_number = errno;
        discard();
        throw Failure("cannot write " + quoted(target_) + ": " + reason(error_number));
    }
}

void AtomicFile::commit() {
    if (!file_) throw Failure("cannot write " + quoted(target_) + ": the file is closed");
    hand_over(pending_.data(), pending_.size());
    pending_.clear();
    const bool flushed = std::fflush(file_) == 0;
    const int flush_error = errno;
    const bool closed = std::fclose(file_) == 0;
    const int close_error = errno;
    file_ = nullptr;
    if (!flushed || !closed) {
        discard();
        throw Failure("cannot write " + quoted(target_) + ": " +
                      reason(!flushed ? flush_error : close_error));
    }
    std::error_code ec;
    fs::rename(temporary_, target_, ec);
    if (ec) {
        discard();
        throw Failure("cannot write " + quoted(target_) + ": " + ec.message());
    }
    temporary_.clear();
}

void write_file_atomically(const fs::path& target, std::string_view bytes) {
    AtomicFile file(target);
    file.write(bytes);
    file.commit();
}

}  // namespace vn
