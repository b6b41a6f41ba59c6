// vnxml check: read a template and a CSV settings file, write nothing, list every problem.
#include "engine/check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/wording.h"

namespace vn::cli {

namespace {

struct CheckFlags {
    std::string template_path;
    std::string csv_path;
    std::string output;
    std::string header;
    bool ver1 = false;
    bool ver2 = false;
    bool quiet = false;
};

// How many notes of one kind are shown before the rest are only counted.
constexpr std::size_t notes_shown_per_kind = 10;

std::string note_kind(Rule rule) {
    switch (rule) {
        case Rule::mac_form:
            return "MACs that are not 12 hexadecimal digits";
        case Rule::column_not_in_template:
            return "columns that are not in the template";
        case Rule::repeated_column:
            return "repeated column names";
        case Rule::row_over_lines:
            return "rows that run over several lines";
        case Rule::template_look_alike:
            return "template lines that look like settings";
        case Rule::template_item:
            return "template elements no column can set";
        default:
            return "this kind";
    }
}

// A finding as the check lists it: where it is when its words do not say, then the words (a
// report's own text for the problems a run shows in a box).
std::string listed(const Finding& finding) {
    const std::string words = finding.severity == Severity::problem && finding.report_title.empty()
                                  ? cli_wording(finding)
                                  : finding.text;
    return finding.place.empty() ? words : finding.place + ": " + words;
}

int check(const CheckFlags& flags) {
    CheckJob job;
    if (flags.ver1 || flags.ver2) {
        job.kind = flags.ver1 ? TemplateKind::ver1 : TemplateKind::ver2;
    } else if (const auto kind = template_kind_from_extension(flags.template_path)) {
        job.kind = *kind;
    } else {
        throw UsageError("cannot tell the template kind from the name '" + flags.template_path +
                         "': give --ver1 (TXT template) or --ver2 (XML template)");
    }
    job.template_path = flags.template_path;
    job.csv_path = flags.csv_path;
    job.output_folder = flags.output;
    job.header = flags.header;

    std::map<Rule, std::size_t> notes_by_kind;
    int status = exit_done;
    const CheckSummary summary = check_inputs(job, [&](const Finding& finding) {
        if (finding.severity == Severity::problem) {
            std::printf("Error: %s\n", listed(finding).c_str());
            status = std::max(status, exit_status_of(finding));
        } else if (!flags.quiet && ++notes_by_kind[finding.rule] <= notes_shown_per_kind) {
            std::printf("Note: %s\n", listed(finding).c_str());
        }
    });
    if (!flags.quiet) {
        for (const auto& [rule, count] : notes_by_kind)
            if (count > notes_shown_per_kind)
                std::printf("Note: %s more notes about %s are not shown\n",
                            std::to_string(count - notes_shown_per_kind).c_str(),
                            note_kind(rule).c_str());
        std::printf("%s\n", summary_line(job, summary).c_str());
    }
    return status;
}

}  // namespace

Command add_check_command(CLI::App& app) {
    auto* check_command = app.add_subcommand(
        "check", "Read a template and a CSV settings file, write nothing, list every problem");
    auto flags = std::make_shared<CheckFlags>();
    check_command
        ->add_option("--template,-t", flags->template_path,
                     "The template: .txt is Ver 1, .xml is Ver 2")
        ->required()
        ->option_text("FILE");
    check_command->add_option("--csv", flags->csv_path, "The CSV settings file")
        ->option_text("FILE");
    check_command
        ->add_option("--output,-o", flags->output,
                     "Output folder: also say what a run would do to the device files there")
        ->option_text("DIR");
    check_command
        ->add_option("--header", flags->header,
                     "The header text the run will be given: also check that a comment can "
                     "hold it")
        ->option_text("TEXT");
    auto* as_ver1 =
        check_command->add_flag("--ver1", flags->ver1, "Read the template as Ver 1 (TXT)");
    auto* as_ver2 =
        check_command->add_flag("--ver2", flags->ver2, "Read the template as Ver 2 (XML)");
    as_ver1->excludes(as_ver2);
    check_command->add_flag("--quiet,-q", flags->quiet, "Print the problems only");
    check_command->footer(std::string(
        "Lists on standard output every problem (\"Error: ...\", a run would fail or a device\n"
        "file would be lost) and every note (\"Note: ...\", worth a look, with the fix), each "
        "with\nits CSV row number. Exit status 0 when there is no problem (notes alone "
        "still give 0),\n1 when there is one, 2 for a usage error, 3 when the template or the "
        "CSV settings\nfile cannot be read.\n\n"
        "Example:\n"
        "  vnxml check --template template.txt --csv settings.csv --output out\n"));

    return {check_command, [flags] { return check(*flags); }};
}

}  // namespace vn::cli
