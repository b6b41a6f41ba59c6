// How a generation run talks to its user, and how it ends. The error rule is written at the top
// of engine/finding.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/files.h"
#include "engine/finding.h"

namespace vn {

enum class AccountPair;

// What a run did for one device: its device file, and its encrypted copy when the run makes
// copies. A copy is made anew whenever its device file is written, and then counts as the
// device file does; beside an unchanged device file it is kept when it holds that file's text
// with this run's password, and written otherwise.
struct DeviceWritten {
    std::filesystem::path file;  // the device file
    Change file_change = Change::added;
    std::optional<Change> copy_change;  // nothing without encryption

    // Whether the run wrote a file of this device (the device file, its copy or both).
    bool wrote() const {
        return file_change != Change::unchanged ||
               (copy_change && *copy_change != Change::unchanged);
    }
};

// The devices of a run counted by what was done to their device files, for every front end's
// summary.
struct DeviceCounts {
    std::size_t added = 0;
    std::size_t changed = 0;
    std::size_t unchanged = 0;
    std::size_t copies_renewed = 0;  // copies written beside an unchanged device file

    void add(const DeviceWritten& device) {
        ++(device.file_change == Change::added     ? added
           : device.file_change == Change::changed ? changed
                                                   : unchanged);
        if (device.file_change == Change::unchanged && device.copy_change &&
            *device.copy_change != Change::unchanged)
            ++copies_renewed;
    }
    std::size_t total() const { return added + changed + unchanged; }
    // Every device file was new: the output folder held none of them before.
    bool all_added() const { return added == total(); }
};

// The share of a file that `done` of its `size` bytes take, from 0 to 1; 0 for a size not known.
inline double share_of(std::uint64_t done, std::uint64_t size) {
    return size > 0 ? double(done) / double(size) : 0.0;
}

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
    // For a run from a CSV settings file, which knows its number of devices only at the end,
    // just before each device_written: how many bytes of the file the rows up to that device
    // take, of the file's size.
    virtual void input_read(std::uint64_t /*done*/, std::uint64_t /*size*/) {}
    // A device file (and its copy, if any) is complete on disk: written, or left as it was
    // because it already held this run's text.
    virtual void device_written(const DeviceWritten& /*device*/) {}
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
