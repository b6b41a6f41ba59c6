// Small helpers shared by the tests: a fresh folder per test, file reading, a recording reporter.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/report.h"
#include "engine/txt_template.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vn::test {

#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

// Whether the tests run as a user whom file and folder permissions do not stop (root on
// Linux; Windows has no such user).
inline bool permissions_ignored() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

// A fresh temporary folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("vnxml-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

inline std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> list_folder(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Records what a run reported, in order.
class RecordingReporter : public Reporter {
public:
    // As the window shows a problem: a report's box, then the status line's error.
    void problem(const Finding& finding) override {
        problems.push_back(finding);
        if (finding.report_title.empty()) {
            events.push_back("error: " + finding.text);
            return;
        }
        events.push_back("report: " + finding.report_title + "\n" + finding.text);
        if (!finding.follow_up.empty()) events.push_back("error: " + finding.follow_up);
    }
    void clear() override { events.push_back("clear"); }
    void warning(const Finding& finding) override {
        events.push_back("warning: " + finding.text);
        warnings.push_back(finding);
    }
    void device_written(const DeviceWritten& device) override {
        written.push_back(device.file.filename().string());
        done.push_back(device);
    }
    void sign_read(AccountPair read) override { sign = static_cast<int>(read); }

    std::vector<std::string> events;
    std::vector<std::string> written;
    std::vector<DeviceWritten> done;  // what was done for each device, in order
    std::vector<Finding> problems;    // every problem reported, with its rule
    std::vector<Finding> warnings;
    int sign = 0;  // the account pair the last Ver 1 run left selected
};

}  // namespace vn::test
