// How a generation run talks to its user, and the failures that end a run unexpectedly.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vn {

enum class AccountPair;

// An unexpected failure (a file that cannot be opened, a full disk, bad UTF-8 in a CSV
// settings file). Its message is a sentence a person can act on; the front end's outermost
// handler of a run shows it.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Reporter {
public:
    virtual ~Reporter() = default;
    // A one-line check failure ("Error: " is added by the front end).
    virtual void error(const std::string& message) = 0;
    // A report of several lines, shown modally; returns when the user has read it.
    virtual void report(const std::string& title, const std::string& text) = 0;
    // The status line is cleared.
    virtual void clear() = 0;
    // The number of devices the run is about to write, when it is known beforehand.
    virtual void devices_expected(std::size_t /*count*/) {}
    // A device file (and its copy, if any) is complete on disk.
    virtual void device_written(const std::filesystem::path& /*file*/) {}
    // Asked after each device: true ends the run there, every file written so far complete.
    virtual bool cancel_requested() { return false; }
    // A Ver 1 run has read its template, which leaves this account pair selected; a front end
    // that keeps the pair from run to run keeps this one.
    virtual void sign_read(AccountPair /*sign*/) {}
};

// How a run ended when it did not throw.
enum class Outcome {
    completed,  // every device written; the front end shows its completion report
    stopped,    // a check failed and has been reported through the Reporter
    cancelled,  // the user cancelled after a device; its files are complete
};

}  // namespace vn
