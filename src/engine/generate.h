// The generation runs: Ver 1 from a CSV settings file, Ver 1 from manual settings, Ver 2.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files.h"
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

// Each run reports its checks through the reporter and returns stopped, or writes every
// device and returns completed after clearing the status line (the front end then shows its
// completion report). Unexpected failures throw; files written before stay complete.
// A Ver 1 run tells the reporter the account pair its template leaves selected (sign_read).
Outcome run_ver1_csv(const Ver1CsvJob& job, Reporter& reporter);
Outcome run_ver1_manual(const Ver1ManualJob& job, Reporter& reporter);
Outcome run_ver2(const Ver2Job& job, Reporter& reporter);

namespace msg {
inline constexpr std::string_view no_csv_file = "Please set csv file.";
}

class CsvSettingsReader;

// The status-line error for a CSV row without a MAC address (row numbers as the reader
// counts them).
std::string no_mac_message(std::size_t row);

// The status-line error for a CSV row whose MAC names the device file of an earlier row: the
// later row would silently replace the earlier row's file.
std::string duplicate_mac_message(std::size_t earlier_row, std::size_t row, std::string_view mac);
// The first row of the CSV settings file whose MAC (normalise_mac) names the same device file
// as `mac`, or 0.
// A run remembers MACs without their rows to keep its memory small; it reads the file again
// for this once, when it stops.
std::size_t first_row_with_device(const std::filesystem::path& csv_file, std::string_view mac);

// Positions (from 0) of the header's columns that have no name. Such a column, left empty,
// is what a trailing comma on every line makes: it is ignored. Text under it was meant for
// some setting that no name says, so the run stops there rather than guess.
std::vector<std::size_t> nameless_columns(const std::vector<std::string>& header);
// The status-line error when the current row holds text in one of the nameless columns,
// else empty text.
std::string nameless_column_problem(const CsvSettingsReader& csv,
                                    const std::vector<std::size_t>& nameless);

// The number of data rows of a CSV settings file, for progress shown before a run; nothing
// when the file cannot be read to its end (the run itself then reports why).
std::optional<std::size_t> count_csv_rows(const std::string& csv_path);

// The encrypted copies in the output folder's subfolder "encrypted" that are older than their
// device files: a run without encryption rewrote the device files and left these copies with
// earlier settings, where a phone may still fetch them. 0 without such a folder.
std::size_t count_stale_copies(const std::string& output_folder);
// The warning that names how many copies are stale, with what to do.
std::string stale_copies_message(std::size_t count);
// The end of every completed run: the status line cleared, then, for a run without
// encryption, the warning about copies it left stale. Returns Outcome::completed.
Outcome finish_run(const OutputOptions& output, Reporter& reporter);

// The TXT template of a Ver 1 run, read once, with its texts and the header checked once (they
// are the same for every device); the reporter is told the account pair it leaves selected.
// The table is missing when the run must stop, after the reason was reported. Throws Failure.
TxtTemplate read_ver1_template(const std::string& template_path, AccountPair sign,
                               std::string_view header, Reporter& reporter);

// After a device file is written: its encrypted copy when asked for, then the progress
// report. False when the user has asked to cancel the run. Throws Failure.
bool finish_device(const OutputOptions& output, std::string_view mac, Reporter& reporter);

}  // namespace vn
