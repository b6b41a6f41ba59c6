// Checking a template and a CSV settings file before a run: every problem at once, nothing written.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/finding.h"
#include "engine/input_rules.h"
#include "engine/manual_settings.h"
#include "engine/txt_template.h"

namespace vn {

// Ver 1 for a ".txt" template, Ver 2 for ".xml" (any letter case); nothing for other names.
std::optional<TemplateKind> template_kind_from_extension(const std::string& template_path);

struct CheckJob {
    TemplateKind kind = TemplateKind::ver1;
    std::string template_path;  // UTF-8
    std::string csv_path;       // empty: the template alone is checked
    std::string output_folder;  // empty: existing device files are not looked for
    std::string header;         // the run's header comment text; empty: the default header
    // Ver 1 from the manual settings: these are checked instead of a CSV settings file.
    std::optional<ManualSettings> manual;
    // The account pair selected before (Ver 1); the template may select another.
    AccountPair sign = AccountPair::none;
};

struct CheckSummary {
    std::size_t problems = 0;
    std::size_t notes = 0;
    std::size_t rows = 0;    // data rows read from the CSV settings file
    bool cancelled = false;  // the rows after `rows` were not read
};

// The line every front end shows above or below the findings: "2 problems, 1 note in 120 rows",
// "No problems and no notes in the manual settings.", and so on.
std::string summary_line(const CheckJob& job, const CheckSummary& summary);

// Reads the template and the CSV settings file (or the manual settings) as a run would, writes
// nothing, and hands every finding to `found` as soon as it is made, in file order: the problems
// of the rules a run applies, in the run's own words, and the check's notes; the manual
// settings give every failed field check, every bad line of the MAC list among them. Memory
// stays small for any number of rows: one entry per distinct MAC. Files that cannot be read
// become problems too; only failures outside the inputs (out of memory) throw.
// With an output folder that exists and no problem found, the run itself follows, writing
// nothing (OutputOptions::dry), so its device files are exactly a run's: when the folder holds
// any of them, one note says how many a run would add, change and leave unchanged, naming the
// changed ones, and one more names the device files there that no device of the run names.
// `row_read`, when given, is called after each CSV row with the number of rows read so far
// and the share of the file they take (0 to 1), and then after each device the run compares
// with the number compared so far and its share of the run's devices (or of the file); when
// it returns false the check stops there and the summary says it was cancelled.
using CheckProgress = std::function<bool(std::size_t done, double share)>;
CheckSummary check_inputs(const CheckJob& job, const std::function<void(const Finding&)>& found,
                          const CheckProgress& row_read = {});

}  // namespace vn
