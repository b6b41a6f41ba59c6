// The generation runs: Ver 1 from a CSV settings file, Ver 1 from manual settings, Ver 2.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/enc.h"
#include "engine/files.h"
#include "engine/input_rules.h"
#include "engine/mac.h"
#include "engine/manual_settings.h"
#include "engine/report.h"
#include "engine/txt_template.h"

namespace vn {

// Where and how the device files of a run are written.
struct OutputOptions {
    std::string output_folder;  // as chosen, UTF-8; "/cfg..." is appended to it
    std::string header;         // header comment text; empty gives the default header
    bool encrypt = false;       // also write the encrypted copy of every device file
    std::string password;       // for the encrypted copies; already accepted by the caller
    std::string_view line_ending = platform_line_ending;
    // Write nothing: each device file is only compared with the file of its name, so the
    // reporter hears what a run would do (the check's way to tell it before a run).
    bool dry = false;
};

struct Ver1CsvJob {
    std::string template_path;  // TXT template, UTF-8
    std::string csv_path;       // CSV settings file, UTF-8; empty when none is chosen
    OutputOptions output;
    AccountPair sign = AccountPair::none;  // the pair selected before this run
};

// The manual settings (the fields of the tab, as typed) and where the files go.
struct Ver1ManualJob : ManualSettings {
    std::string template_path;
    OutputOptions output;
    AccountPair sign = AccountPair::none;  // the pair selected before; the template may change it
};

struct Ver2Job {
    std::string template_path;  // XML template, UTF-8
    std::string csv_path;
    OutputOptions output;
};

// Each run reports the first problem of its inputs through the reporter and returns stopped,
// or writes every device and returns completed after clearing the status line and giving its
// warnings (the front end then shows its completion report), or returns cancelled when the
// reporter asks to stop after a device. The system's failures throw Failure; files written
// before stay complete. A Ver 1 run tells the reporter the account pair its template leaves
// selected (sign_read).
Outcome run_ver1_csv(const Ver1CsvJob& job, Reporter& reporter);
Outcome run_ver1_manual(const Ver1ManualJob& job, Reporter& reporter);
Outcome run_ver2(const Ver2Job& job, Reporter& reporter);

namespace msg {
inline constexpr std::string_view no_csv_file = "Please set csv file.";
}

class CsvSettingsReader;

// The rows of a CSV settings file as a CSV run reads them: each row checked by the rules of the
// inputs before its device is built, in this order: a column "mac" in the header, text under a
// nameless column, the column names (on the first row: a file without rows completes whatever
// its header says), every value, the MAC, a MAC that an earlier row used.
class CheckedCsvRows {
public:
    CheckedCsvRows(TemplateKind kind, const std::string& csv_path);  // throws Failure, Refused
    ~CheckedCsvRows();
    CheckedCsvRows(const CheckedCsvRows&) = delete;
    CheckedCsvRows& operator=(const CheckedCsvRows&) = delete;

    const std::vector<std::string>& header() const;
    // The columns that set a setting, in header order: every named column but "mac".
    const std::vector<std::size_t>& settings() const { return settings_; }

    // Reads the next row and checks it: false at the end of the file, or after its problem was
    // reported (then stopped() is true). Throws Failure, and Refused for text the reader
    // cannot take (not UTF-8, a quote that never closes).
    bool next(Reporter& reporter);
    bool stopped() const { return stopped_; }

    std::size_t row() const;
    // The current row's field of a header column (see CsvSettingsReader::field).
    std::string_view field(std::size_t column) const;
    // Whether the current row's field of a setting column is written as it stands: its
    // text_form, taken once by the check of the value, is TextForm::verbatim.
    bool verbatim(std::size_t column) const { return verbatim_[column] != 0; }
    // The current row's MAC as every run uses it (normalise_mac): it names the device file.
    const std::string& mac() const { return mac_; }
    // After the last row: the warnings about the rows read (device files named by texts that
    // are not MACs).
    std::vector<Finding> warnings() const;
    // How far the rows read so far reach into the file, and its size (CsvSettingsReader).
    std::uint64_t bytes_read() const;
    std::uint64_t file_size() const;
    // The MACs of the rows read so far.
    const DeviceMacs& devices() const { return devices_; }

private:
    bool stop(const Finding& problem, Reporter& reporter);

    TemplateKind kind_;
    std::filesystem::path file_;
    std::unique_ptr<CsvSettingsReader> csv_;
    std::vector<std::size_t> settings_;
    std::vector<char> comments_;  // per setting column: Ver 1 writes it as a comment
    std::vector<char> verbatim_;  // per header column, for the current row
    std::vector<std::size_t> nameless_;
    bool names_checked_ = false;
    bool stopped_ = false;
    std::string mac_;
    DeviceMacs devices_{true};        // with their rows, to name the first of a repeated MAC
    std::vector<NamedRow> not_macs_;  // the first of them
    std::size_t not_mac_count_ = 0;
};

// Runs `run`, and reports a Refused finding thrown inside it as the problem that stopped it.
template <typename Run>
Outcome stop_on_refusal(Reporter& reporter, Run&& run) {
    try {
        return run();
    } catch (const Refused& refused) {
        reporter.problem(refused.finding());
        return Outcome::stopped;
    }
}

// The encrypted copies in the output folder's subfolder "encrypted" that are older than their
// device files: a run without encryption rewrote the device files and left these copies with
// earlier settings, where a phone may still fetch them. Nothing without such copies.
std::optional<Finding> stale_copies(const std::string& output_folder, Severity severity);

// The device files "cfg*.xml" in the output folder, and copies of that name in its folder
// "encrypted", that no MAC of `devices` names: files of devices no longer in the run's source,
// which a run leaves as they are. `source` ends "are not ...": "in this CSV settings file".
// Nothing without such files. Without `device_files` only the copies are looked at (after a
// run into a folder that held no device file, those there are the run's own).
std::optional<Finding> unlisted_device_files(const std::string& output_folder,
                                             const DeviceMacs& devices, std::string_view source,
                                             Severity severity, bool device_files = true);

// Where the devices of a CSV run come from, for unlisted_device_files.
inline constexpr std::string_view csv_devices_source = "in this CSV settings file";
// Where the devices of a manual run come from, to end "are not ...": "in this MAC list", or
// "among the MACs of the 500 units from 0a1b2c000001".
std::string manual_devices_source(bool sequential, const ManualDevices& devices);

// File names in a message: "a", "a and b", "a, b and c", or after the first `shown.size()`
// of `count` names "a, ..., j and 5 more". Messages show at most this many.
inline constexpr std::size_t shown_names = 10;
std::string listed_names(const std::vector<std::string>& shown, std::size_t count);

// The counts of a run in words, for the summaries of every front end: "2 new, 3 changed,
// 195 unchanged", and "; 4 encrypted copies written anew" for copies made beside unchanged
// device files.
std::string device_counts_text(const DeviceCounts& counts);

// What a run that stopped part way left, for every front end: "3 device files were written
// before the run stopped, each of them complete." (`written` > 0).
std::string written_before_stop_text(std::size_t written);

// Where the device files of a run go. Each is compared with the file of its name in the output
// folder and written only when it differs; beside an unchanged device file its encrypted copy
// is kept when it holds that file's text with this run's password. The reporter hears what was
// done for each device. With OutputOptions::dry nothing is written and no copy is looked at.
//
// The files of a device are written on a second thread while the run prepares the next device:
// the run hands a device over once the one before it is complete on disk and reported, so the
// reporter hears every device in order, from the run's own thread, and a device whose run
// stops or is cancelled before it is handed over is never written.
class DeviceOutput {
public:
    DeviceOutput(const OutputOptions& output, Reporter& reporter);
    // Waits for the device in hand (a run left by an exception) and reports it when written.
    ~DeviceOutput();
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;

    // Hands over the device file of `mac` holding `bytes`, and its copy, once the device before
    // is complete and reported. False, with this device not written, when the user has asked
    // to cancel after the device before. Throws Failure, also the one of writing the device
    // before. The text is taken, not copied: `bytes` is left holding another device's text,
    // a buffer for the caller's next one.
    bool put(std::string_view mac, std::string& bytes);
    bool put(std::string_view mac, std::string&& bytes) { return put(mac, bytes); }
    // The same for a text the caller keeps: it is copied.
    bool put_copy(std::string_view mac, std::string_view bytes);

    // The next row of `rows` (CheckedCsvRows::next), read while the device before is written:
    // the row's problem is reported after that device, and a failure writing that device comes
    // before whatever the row would report or throw.
    bool next_row(CheckedCsvRows& rows);

    // The end of every run that handed over all its devices: the last device complete and
    // reported, the status line cleared, then the warnings: the run's own (`warnings`), for a
    // run without encryption the copies it left stale, and the device files in the output
    // folder that none of `devices` names (`source` as for unlisted_device_files). Returns
    // Outcome::completed, or Outcome::cancelled when the user asked to cancel after the last
    // device.
    Outcome finish(const DeviceMacs& devices, std::string_view source,
                   const std::vector<Finding>& warnings = {});

private:
    // One device between the run and the thread that writes it.
    struct Device {
        DeviceWritten written;
        std::string text;
        std::filesystem::path copy_file;
        std::string copy;  // its encrypted bytes, when the run made them (copy_made)
        bool copy_made = false;
        std::uint64_t input_read = 0;  // CheckedCsvRows::bytes_read after its row
        std::exception_ptr failure;
    };
    class Settling;  // the reporter of the rows: the device in hand is reported first

    // put: `device`, holding its text, goes to the writing thread.
    bool hand_over(std::string_view mac, Device& device);
    void start();
    // On the writing thread: the files of `device`, its changes into device.written.
    void write(Device& device);
    void write_devices();  // the writing thread
    // Waits for the device in hand and reports it; rethrows its failure. False when the user
    // then asks to cancel. True when no device was in hand.
    bool settle();

    const OutputOptions& output_;
    Reporter& reporter_;
    std::unique_ptr<Settling> settling_;
    // Whether the output folder held any device file when the run began: into a folder that
    // held none, every file is new and is written without being looked for first, and the
    // run makes each copy while the device before is written.
    std::optional<bool> compare_;
    std::string buffer_;  // the file or copy found, read whole: one allocation for the run
    // The text of the output folder's path and of its folder "encrypted", each with the
    // separator after it, made once: a device adds its file name.
    std::string folder_;
    std::string copies_;
    std::string path_;                       // the path being made
    std::optional<CopyWriter> copy_writer_;  // made at the first copy the run makes
    // The CSV settings file's bytes read up to the latest row, and its size (0: no file).
    std::uint64_t input_read_ = 0;
    std::uint64_t input_size_ = 0;

    Device devices_[2];     // the device in hand and the next one, by turns
    std::size_t next_ = 0;  // the one the run fills next
    bool in_hand_ = false;  // devices_[next_ ^ 1] is handed over and not yet reported
    std::thread thread_;
    // Between the two threads: the device handed over (null again once it is done) and the
    // end of the run. Each side waits for the other by looking for a while, then by sleeping
    // until woken: while both are busy a device changes hands without a system call.
    std::atomic<Device*> handed_device_{nullptr};
    std::atomic<bool> ending_{false};
    std::atomic<int> sleeping_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    // How long each side looks before it sleeps. A side put to sleep is late when woken, and
    // the device waits for it: it looks up to a few milliseconds while the other side mostly
    // comes within that, and ever shorter while it does not (a slow disk), not to spin in vain.
    static constexpr std::chrono::microseconds least_look{50};
    static constexpr std::chrono::microseconds most_look{3000};
    std::chrono::microseconds run_look_ = most_look;
    std::chrono::microseconds writer_look_ = most_look;
    template <typename Ready>
    void wait_until(const Ready& ready, std::chrono::microseconds& look);
    void wake();
};

// The TXT template of a Ver 1 run, read once, with its texts and the header checked once (they
// are the same for every device); the reporter is told the account pair it leaves selected.
// The table is missing when the run must stop, after the problem was reported. Throws Failure.
TxtTemplate read_ver1_template(const std::string& template_path, AccountPair sign,
                               std::string_view header, Reporter& reporter);

}  // namespace vn
