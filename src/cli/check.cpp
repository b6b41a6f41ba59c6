// vnxml check: read a template and a CSV settings file, write nothing, list every problem.
#include "engine/check.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"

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

std::string note_kind(Topic topic) {
    switch (topic) {
        case Topic::mac_form:
            return "MACs that are not 12 hexadecimal digits";
        case Topic::existing_file:
            return "device files that already exist";
        case Topic::column_not_in_template:
            return "columns that are not in the template";
        case Topic::repeated_column:
            return "repeated column names";
        case Topic::row_over_lines:
            return "rows that run over several lines";
        case Topic::template_line:
            return "template lines that look like settings";
        case Topic::template_item:
            return "template elements no column can set";
        default:
            return "this kind";
    }
}

std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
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

    std::map<Topic, std::size_t> notes_by_kind;
    const CheckSummary summary = check_inputs(job, [&](const Finding& finding) {
        if (finding.severity == Severity::problem) {
            std::printf("Error: %s\n", finding.text.c_str());
        } else if (!flags.quiet && ++notes_by_kind[finding.topic] <= notes_shown_per_kind) {
            std::printf("Note: %s\n", finding.text.c_str());
        }
    });
    if (!flags.quiet) {
        for (const auto& [topic, count] : notes_by_kind)
            if (count > notes_shown_per_kind)
                std::printf("Note: %s more notes about %s are not shown\n",
                            std::to_string(count - notes_shown_per_kind).c_str(),
                            note_kind(topic).c_str());
        std::string line =
            plural(summary.problems, "problem") + ", " + plural(summary.notes, "note");
        if (!flags.csv_path.empty()) line += " in " + plural(summary.rows, "row");
        std::printf("%s\n", line.c_str());
    }
    return summary.problems > 0 ? exit_check_failed : exit_done;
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
                     "Output folder: also note the device files that already exist there")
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
        "still give 0),\n1 when there is one, 2 for a usage error.\n\n"
        "Example:\n"
        "  vnxml check --template template.txt --csv settings.csv --output out\n"));

    return {check_command, [flags] { return check(*flags); }};
}

}  // namespace vn::cli
