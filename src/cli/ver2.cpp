// vnxml ver2: an XML template with a CSV settings file.
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "engine/jobs.h"

namespace vn::cli {

namespace {

struct Ver2Flags {
    std::string template_path;
    std::string csv_path;
    OutputFlags output;
};

}  // namespace

Command add_ver2_command(CLI::App& app) {
    auto* ver2 = app.add_subcommand("ver2", "Ver 2: an XML template with a CSV settings file");
    auto flags = std::make_shared<Ver2Flags>();
    ver2->add_option("--template,-t", flags->template_path, "The XML template")
        ->required()
        ->option_text("FILE");
    ver2->add_option("--csv", flags->csv_path,
                     "CSV settings file: a column \"mac\" and one column per item name")
        ->required()
        ->option_text("FILE");
    add_output_flags(*ver2, flags->output);
    ver2->footer(std::string("Example:\n"
                             "  vnxml ver2 --template template.xml --csv settings.csv --output "
                             "out --header \"Head office\"\n\n") +
                 password_sources + "\n\n" + exit_statuses);
    return {ver2, [flags] {
                RunRequest request;
                request.kind = TemplateKind::ver2;
                request.template_path = flags->template_path;
                request.csv_path = flags->csv_path;
                return generate(flags->output, request);
            }};
}

}  // namespace vn::cli
