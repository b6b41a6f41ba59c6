// What the user asks of a run, as the window's fields or vnxml's flags give it: the checks every
// run makes first, and the run or check it becomes. Both front ends fill a RunRequest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/check.h"
#include "engine/finding.h"
#include "engine/generate.h"
#include "engine/manual_settings.h"
#include "engine/report.h"

namespace vn {

namespace msg {
inline constexpr std::string_view no_template = "Please set configuration template file.";
inline constexpr std::string_view no_output_folder = "Please set output path.";
}  // namespace msg

struct RunRequest {
    TemplateKind kind = TemplateKind::ver1;
    bool manual = false;        // Ver 1 from the manual settings instead of a CSV settings file
    std::string template_path;  // UTF-8; empty when none is chosen
    std::string csv_path;
    std::string output_folder;
    std::string header;  // the header comment's text; empty gives the default header
    bool encrypt = false;
    std::string password;  // with `encrypt`; its owner wipes it after the run
    ManualSettings manual_settings;
    AccountPair sign = AccountPair::none;  // the pair selected before this run (Ver 1)
};

// Runs the request: first the checks every run makes, in this order (the first that fails is
// reported and stops the run): a template chosen, an output folder chosen, and with `encrypt`
// the password rule, whose passing clears the status line; then the Ver 1 CSV, Ver 1 manual or
// Ver 2 run, which checks the rest. Throws as the runs do.
Outcome run_request(const RunRequest& request, Reporter& reporter);

// What Check Settings needs chosen, in this order: a template, and for devices from a CSV
// settings file that file.
std::optional<Finding> check_request_problem(const RunRequest& request);
// The check of what a run of the request would read, and of what it would do to the output
// folder.
CheckJob check_job(const RunRequest& request);

}  // namespace vn
