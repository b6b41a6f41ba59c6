// The command line's side of a run: messages on standard error, the progress line, --verify.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/report.h"

namespace vn::cli {

// Exit statuses of the program.
enum ExitStatus : int {
    exit_done = 0,
    exit_check_failed = 1,   // a check of the inputs failed; the message says which
    exit_usage = 2,          // flags that do not fit together, no password source
    exit_failure = 3,        // unexpected failure: file system, unreadable input
    exit_interrupted = 130,  // stopped by Ctrl-C, as shells report a program ended by SIGINT
};

// The one map from how a command ended to its exit status: a problem of the inputs is 1, but
// an input file that cannot be read is 3 as every failure of the system is.
int exit_status_of(const Finding& problem);
// The same for what a command threw: UsageError 2, CheckFailed and Refused as their finding,
// every other exception (Failure, out of memory) 3.
int exit_status_of(const std::exception& thrown);

// Flags that do not fit together; exits with exit_usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A check the program makes itself (two passwords that differ, a copy that does not decrypt
// to its device file); exits with exit_check_failed.
class CheckFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether standard error is a terminal, so a progress line can be redrawn in place.
bool stderr_is_terminal();

// "\r123 device files written", redrawn at most ten times a second, only on a terminal.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    ~ProgressLine() { erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(std::size_t count);
    // Removes the line, so a message that follows starts on a clean line.
    void erase();

private:
    bool enabled_;
    std::size_t shown_length_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

// Ctrl-C while it lives asks the run to stop after the device in hand, so every file on disk
// is complete and no temporary file is left; a second Ctrl-C ends the program at once.
class InterruptToCancel {
public:
    InterruptToCancel();
    ~InterruptToCancel();
    InterruptToCancel(const InterruptToCancel&) = delete;
    InterruptToCancel& operator=(const InterruptToCancel&) = delete;

    static bool requested();
};

// Prints "Error: " and the message, after erasing the progress line.
void print_error(const std::string& message, ProgressLine* progress = nullptr);

// A run's messages on standard error: the window's texts word for word, except the rules
// whose window texts name the window's fields, which the command line words by its flags; counts
// the device files written and, with --verify, checks each encrypted copy right after it is
// written.
class ConsoleReporter : public Reporter {
public:
    // `password` is read at each device (not copied), so the caller's wipe covers it. With
    // `list`, each device whose files were written is named on standard output as it is done.
    ConsoleReporter(ProgressLine& progress, const std::string* verify_folder,
                    const std::string* password, bool list = false)
        : progress_(progress), verify_folder_(verify_folder), password_(password), list_(list) {}

    // The problem in the command line's words (cli_wording), after its report if it has one.
    void problem(const Finding& finding) override;
    void clear() override {}
    void warning(const Finding& finding) override { warnings_.push_back(finding); }
    void device_written(const DeviceWritten& device) override;
    bool cancel_requested() override { return InterruptToCancel::requested(); }

    std::size_t written() const { return counts_.total(); }
    // What was done to the device files, by kind.
    const DeviceCounts& counts() const { return counts_; }
    // The problem that stopped the run, if one did.
    const std::optional<Finding>& stopped_by() const { return stopped_by_; }
    // The warnings of a completed run, printed after its closing line.
    const std::vector<Finding>& warnings() const { return warnings_; }

private:
    void verify(const std::filesystem::path& file) const;

    ProgressLine& progress_;
    const std::string* verify_folder_;  // output folder when --verify is on, else null
    const std::string* password_;
    bool list_;
    DeviceCounts counts_;
    std::optional<Finding> stopped_by_;
    std::vector<Finding> warnings_;
};

}  // namespace vn::cli
