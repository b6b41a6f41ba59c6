// Device file paths, line endings and atomic file replacement.
#include "engine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "engine/finding.h"

#ifdef _WIN32
#include <io.h>

#include "engine/windows_api.h"
#else
#include <unistd.h>
#endif

namespace vn {

namespace fs = std::filesystem;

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

namespace {

std::string reason(int error_number) {
    return std::strerror(error_number);
}

#ifdef _WIN32
// Windows' own text for an error code of its API, in UTF-8 and without the closing period.
std::string windows_reason(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = length > 0 ? path_to_utf8(fs::path(std::wstring(text, length)))
                                    : "Windows error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}
#endif

// A path in the system's own characters: what the calls that open, rename and remove files
// take. A run's temporary files are made from the target's text this way, without splitting a
// path into its parts for each file.
using NativePath = fs::path::string_type;

// Where the file name starts in a path's text.
std::size_t file_name_start(const NativePath& path) {
#ifdef _WIN32
    const std::size_t separator = path.find_last_of(L"\\/:");
#else
    const std::size_t separator = path.find_last_of('/');
#endif
    return separator == NativePath::npos ? 0 : separator + 1;
}

// A new file opened for writing in binary mode, refused when anything of that name is there
// (errno EEXIST); -1 with errno set when it cannot be made. A descriptor, not a stream: a run
// hands each file its bytes in one write and needs no stream's buffer or allocation.
int create_new_descriptor(const NativePath& path) {
#ifdef _WIN32
    // Only _O_EXCL (CREATE_NEW underneath) refuses an existing file.
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

// Writes all the bytes; false with errno set when the file takes no more.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // Pieces a 32-bit count can hold, for Windows.
        const std::size_t piece = std::min<std::size_t>(size, std::size_t{1} << 30);
#ifdef _WIN32
        const int written = _write(fd, data, static_cast<unsigned>(piece));
#else
        const ssize_t written = ::write(fd, data, piece);
        if (written < 0 && errno == EINTR) continue;
#endif
        if (written < 0) return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool close_descriptor(int fd) {
#ifdef _WIN32
    return _close(fd) == 0;
#else
    return ::close(fd) == 0;
#endif
}

void remove_native(const NativePath& path) {
#ifdef _WIN32
    _wremove(path.c_str());
#else
    std::remove(path.c_str());
#endif
}

// Renames the finished temporary file over the target, replacing an earlier file of that name;
// empty text when done, otherwise why not.
std::string replace_file(const NativePath& from, const fs::path& to) {
#ifdef _WIN32
    // Windows refuses to replace a read-only file (Wine does not): asked first, so the
    // message says why and the outcome is the same on both.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return std::string(msg::read_only_file);
    // Within one folder a rename never has to copy; the msvcrt's _wrename refuses to replace.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    return windows_reason(GetLastError());
#else
    if (std::rename(from.c_str(), to.c_str()) == 0) return {};
    return reason(errno);
#endif
}

}  // namespace

FileHandle create_new_file(const fs::path& path) {
#ifdef _WIN32
    const int fd = create_new_descriptor(path.native());
    if (fd < 0) return nullptr;
    FileHandle file(_fdopen(fd, "wb"));
    if (!file) {
        const int error_number = errno;
        _close(fd);
        errno = error_number;
    }
    return file;
#else
    // fopen's "x" refuses an existing file.
    return open_file(path, "wbx");
#endif
}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // ".<name>.tmp<number>" beside the target, made from the target's text as it stands.
    const NativePath& whole = target_.native();
    const std::size_t name_start = file_name_start(whole);
    NativePath temporary;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string suffix = ".tmp" + std::to_string(random() % 1000000000);
        temporary.assign(whole, 0, name_start);
        temporary += '.';
        temporary.append(whole, name_start, NativePath::npos);
        temporary.append(suffix.begin(), suffix.end());
        fd_ = create_new_descriptor(temporary);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // The folder is looked at only when the file cannot be made: a run writes thousands
        // of files into one folder, and each look is a system call.
        const int error_number = errno;
        const fs::path folder = target_.parent_path();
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
    temporary_ = std::move(temporary);
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() noexcept {
    if (fd_ >= 0) {
        close_descriptor(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        remove_native(temporary_);
        temporary_.clear();
    }
}

void AtomicFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) throw Failure("cannot write " + quoted(target_) + ": the file is closed");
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
    if (!write_all(fd_, static_cast<const char*>(data), size)) {
        const int error_number = errno;
        discard();
        throw Failure("cannot write " + quoted(target_) + ": " + reason(error_number));
    }
}

void AtomicFile::commit() {
    if (fd_ < 0) throw Failure("cannot write " + quoted(target_) + ": the file is closed");
    hand_over(pending_.data(), pending_.size());
    pending_.clear();
    const bool closed = close_descriptor(fd_);
    const int close_error = errno;
    fd_ = -1;
    if (!closed) {
        discard();
        throw Failure("cannot write " + quoted(target_) + ": " + reason(close_error));
    }
    if (const std::string problem = replace_file(temporary_, target_); !problem.empty()) {
        discard();
        throw Failure("cannot write " + quoted(target_) + ": " + problem);
    }
    temporary_.clear();
}

void write_file_atomically(const fs::path& target, std::string_view bytes) {
    AtomicFile file(target);
    file.write(bytes);
    file.commit();
}

namespace {

// A file opened for reading, closed when it goes out of scope.
class ReadingFile {
public:
    explicit ReadingFile(const fs::path& file) {
#ifdef _WIN32
        fd_ = _wopen(file.c_str(), _O_RDONLY | _O_BINARY);
#else
        fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    }
    ~ReadingFile() {
        if (fd_ >= 0) close_file();
    }
    ReadingFile(const ReadingFile&) = delete;
    ReadingFile& operator=(const ReadingFile&) = delete;

    bool is_open() const {
        return fd_ >= 0;
    }

    // The size and time of last change, when it is a regular file.
    bool regular_file(std::uintmax_t& size, FileTime& modified) const {
#ifdef _WIN32
        struct _stat64 facts;
        if (_fstat64(fd_, &facts) != 0 || (facts.st_mode & _S_IFMT) != _S_IFREG) return false;
        modified = static_cast<FileTime>(facts.st_mtime) * 1000000000;
#else
        struct stat facts;
        if (::fstat(fd_, &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
#ifdef __APPLE__
        const struct timespec& time = facts.st_mtimespec;
#else
        const struct timespec& time = facts.st_mtim;
#endif
        modified = static_cast<FileTime>(time.tv_sec) * 1000000000 + time.tv_nsec;
#endif
        size = static_cast<std::uintmax_t>(facts.st_size);
        return true;
    }

    // Fills `size` bytes; false when the file ends before or cannot be read.
    bool read_exactly(char* data, std::size_t size) {
        while (size > 0) {
            // Pieces a 32-bit count can hold, for Windows.
            const std::size_t wanted = std::min<std::size_t>(size, std::size_t{1} << 30);
#ifdef _WIN32
            const int got = _read(fd_, data, static_cast<unsigned>(wanted));
#else
            const ssize_t got = ::read(fd_, data, wanted);
            if (got < 0 && errno == EINTR) continue;
#endif
            if (got <= 0) return false;
            data += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    void close_file() {
#ifdef _WIN32
        _close(fd_);
#else
        ::close(fd_);
#endif
    }

    int fd_ = -1;
};

}  // namespace

FoundFile read_file_of_size(const fs::path& file, std::uintmax_t size, std::string& buffer) {
    ReadingFile in(file);
    if (!in.is_open()) return {errno == ENOENT ? FoundFile::missing : FoundFile::other};
    std::uintmax_t found_size = 0;
    FoundFile found{FoundFile::other};
    if (!in.regular_file(found_size, found.modified) || found_size != size) return found;
    buffer.resize(static_cast<std::size_t>(size));
    if (!in.read_exactly(buffer.data(), buffer.size())) return found;
    found.kind = FoundFile::read;
    return found;
}

Compared compare_with_file(const fs::path& target, std::string_view bytes, std::string& buffer) {
    const FoundFile found = read_file_of_size(target, bytes.size(), buffer);
    if (found.kind == FoundFile::missing) return {Change::added};
    if (found.kind == FoundFile::read && std::string_view(buffer) == bytes)
        return {Change::unchanged, found.modified};
    return {Change::changed};
}

Compared write_file_if_changed(const fs::path& target, std::string_view bytes, std::string& buffer,
                               bool dry) {
    const Compared compared = compare_with_file(target, bytes, buffer);
    if (compared.change != Change::unchanged && !dry) write_file_atomically(target, bytes);
    return compared;
}

}  // namespace vn
