// How a generation run talks to its user, and the failures that end a run unexpectedly.
//
// The error rule. Every bad input is one of two kinds, and each has one way out:
//
// - A check: the inputs can be read, but what they say breaks a rule of this program (a
//   template that defines a P name twice or is not valid, a CSV settings file without a
//   column "mac" or a row without a MAC, a MAC that cannot name a file, a column name or value
//   that a device file cannot hold, a manual setting out of range). The run reports it through
//   Reporter::error or Reporter::report with the message the user acts on, and returns
//   Outcome::stopped; files written before it stay complete. The window shows it on the status
//   line (or in a box), the command line prints it and exits with 1. Code that finds such a
//   problem where no Reporter is at hand throws Refused, and the run that called it reports it.
//
// - A failure: the program cannot read or write what it was given, or the bytes are not text
//   of the kind they must be (a file or folder that cannot be opened, read or written, a full
//   disk, a CSV settings file that is not UTF-8 or whose quoted field never closes, out of
//   memory). It throws Failure with a sentence naming the file and the reason; the front end's
//   outermost handler shows it (the window on the status line and on standard output, the
//   command line with exit status 3). Files written before it stay complete.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/rules.h"

namespace vn {

enum class AccountPair;

// An unexpected failure (a file that cannot be opened, a full disk, bad UTF-8 in a CSV
// settings file). Its message is a sentence a person can act on; the front end's outermost
// handler of a run shows it.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A check that fails where no Reporter is at hand, such as a value that a device document
// cannot hold, found while the document is built. The run that called the code catches it and
// reports its message as a check; it is a Failure too, so code that only reads inputs may
// treat both alike.
class Refused : public Failure {
public:
    using Failure::Failure;
};

class Reporter {
public:
    virtual ~Reporter() = default;
    // A one-line check failure ("Error: " is added by the front end).
    virtual void error(const std::string& message) = 0;
    // A check failure of a rule each front end words its own way; `message` is the window's
    // text, which is all a front end without wording of its own needs.
    virtual void rule_broken(const RuleBreach& /*breach*/, const std::string& message) {
        error(message);
    }
    // A report of several lines, shown modally; returns when the user has read it.
    virtual void report(const std::string& title, const std::string& text) = 0;
    // The status line is cleared.
    virtual void clear() = 0;
    // A completed run's warning, shown after the completion report ("Warning: " is added by
    // the front end); it is called, if at all, just before the run returns completed.
    virtual void warning(const std::string& /*message*/) {}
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
