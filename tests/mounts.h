// Mounts for the fault tests: a small tmpfs that fills up, and a folder made read-only in place.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32

namespace vn::test {

// Windows has no mounts a test could make: ok() is false, and reason() says so for the test
// to skip with.
class ScopedMount {
public:
    static ScopedMount tmpfs(const std::filesystem::path&, long) { return {}; }
    static ScopedMount read_only(const std::filesystem::path&) { return {}; }
    bool ok() const { return false; }
    const std::string& reason() const { return reason_; }

private:
    std::string reason_ = "Windows has no tmpfs or read-only bind mounts for a test to make";
};

}  // namespace vn::test

#else

#include <sys/mount.h>
#include <unistd.h>

namespace vn::test {

// A mount on a folder, undone when the object goes. Mounting needs root (CI runs as root);
// elsewhere ok() is false and reason() says why, for the test to skip with.
class ScopedMount {
public:
    // A tmpfs of the given number of memory pages on the folder, so it fills up after a few
    // small files.
    static ScopedMount tmpfs(const std::filesystem::path& folder, long pages) {
        ScopedMount mount(folder);
        if (!mount.root()) return mount;
        const std::string size = "size=" + std::to_string(pages * sysconf(_SC_PAGESIZE));
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0)
            return mount.failed("cannot mount a tmpfs");
        mount.mounted_ = true;
        return mount;
    }

    // The folder mounted over itself read-only: writing into it fails even for root.
    static ScopedMount read_only(const std::filesystem::path& folder) {
        ScopedMount mount(folder);
        if (!mount.root()) return mount;
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return mount.failed("cannot bind-mount the folder");
        mount.mounted_ = true;
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0)
            return mount.failed("cannot make the bind mount read-only");
        return mount;
    }

    ScopedMount(ScopedMount&& other) noexcept
        : folder_(std::move(other.folder_)),
          reason_(std::move(other.reason_)),
          mounted_(other.mounted_) {
        other.mounted_ = false;
    }
    ScopedMount& operator=(ScopedMount&&) = delete;
    ~ScopedMount() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }

    bool ok() const { return reason_.empty(); }
    const std::string& reason() const { return reason_; }

private:
    explicit ScopedMount(std::filesystem::path folder) : folder_(std::move(folder)) {}

    bool root() {
        if (geteuid() == 0) return true;
        reason_ = "mounting needs root (CI runs the tests as root)";
        return false;
    }
    ScopedMount failed(const std::string& what) {
        const int error_number = errno;
        reason_ = what + " on " + folder_.string() + ": " + std::strerror(error_number);
        return std::move(*this);
    }

    std::filesystem::path folder_;
    std::string reason_;
    bool mounted_ = false;
};

}  // namespace vn::test

#endif
