// How a generation run talks to its user, and how it ends. The error rule is written at the top
// of engine/finding.h.
#pragma once

#include <cstddef>
#include <filesystem>

#include "engine/finding.h"

namespace vn {

enum class AccountPair;

class Reporter {
public:
    virtual ~Reporter() = default;
    // A problem that stops the run: its finding, which the front end words its own way (the
    // window shows the report of several lines in a box, then the status line).
    virtual void problem(const Finding& finding) = 0;
    // The status line is cleared.
    virtual void clear() = 0;
    // A completed run's warning, shown after the completion report; each is called, if at all,
    // just before the run returns completed.
    virtual void warning(const Finding& /*finding*/) {}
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
    stopped,    // a problem stopped it and has been reported through the Reporter
    cancelled,  // the user cancelled after a device; its files are complete
};

}  // namespace vn
