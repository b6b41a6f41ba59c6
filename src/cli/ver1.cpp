// vnxml ver1: a TXT template with a CSV settings file, sequential MACs or a MAC list.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/options.h"
#include "engine/jobs.h"
#include "engine/paths.h"
#include "engine/text.h"

namespace vn::cli {

namespace {

struct Ver1Flags {
    std::string template_path;
    std::string csv_path;
    std::string start_mac;
    std::string units = "1";
    int step = 1;
    std::string mac_list;
    std::string sip_id_prefix;
    std::string start_sip_id;
    std::string auth_id_prefix;
    std::string start_auth_id;
    OutputFlags output;
    CLI::Option* csv = nullptr;
    CLI::Option* start = nullptr;
    CLI::Option* list = nullptr;
};

std::string read_standard_input() {
    std::string text;
    char buffer[16384];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        text.append(buffer, got);
    if (std::ferror(stdin)) throw Failure("cannot read the MAC list from standard input");
    return text;
}

int run_ver1(Ver1Flags& flags) {
    const bool sequential = flags.start->count() > 0;
    if (flags.csv->count() == 0 && !sequential && flags.list->count() == 0)
        throw UsageError("give the devices with --csv FILE, --start-mac MAC or --mac-list FILE");
    RunRequest request;
    request.kind = TemplateKind::ver1;
    request.template_path = flags.template_path;
    if (flags.csv->count() > 0) {
        request.csv_path = flags.csv_path;
        return generate(flags.output, request);
    }
    request.manual = true;
    ManualSettings& manual = request.manual_settings;
    manual.sequential = sequential;
    manual.starting_address = flags.start_mac;
    manual.units = flags.units;
    manual.step_by_2 = flags.step == 2;
    if (!sequential)
        manual.mac_list = without_byte_order_mark(flags.mac_list == "-"
                                                      ? read_standard_input()
                                                      : read_file(path_from_utf8(flags.mac_list)));
    manual.sip_id_prefix = flags.sip_id_prefix;
    manual.starting_sip_id = flags.start_sip_id;
    manual.auth_id_prefix = flags.auth_id_prefix;
    manual.starting_auth_id = flags.start_auth_id;
    return generate(flags.output, request);
}

}  // namespace

Command add_ver1_command(CLI::App& app) {
    auto* ver1 = app.add_subcommand(
        "ver1", "Ver 1: a TXT template with a CSV settings file, sequential MACs or a MAC list");
    auto flags = std::make_shared<Ver1Flags>();
    ver1->add_option("--template,-t", flags->template_path, "The TXT template")
        ->required()
        ->option_text("FILE");
    flags->csv = ver1->add_option("--csv", flags->csv_path,
                                  "CSV settings file: a column \"mac\" and one column per P name")
                     ->option_text("FILE");
    flags->start = ver1->add_option("--start-mac", flags->start_mac,
                                    "MAC of the first device: 12 hexadecimal digits, or as on its "
                                    "label (00:1a:2b:3c:4d:5e, 00-1a-2b-3c-4d-5e, 001a.2b3c.4d5e)")
                       ->option_text("MAC");
    flags->list = ver1->add_option("--mac-list", flags->mac_list,
                                   "File with one MAC per line; - reads standard input")
                      ->option_text("FILE");
    flags->csv->excludes(flags->start)->excludes(flags->list);
    flags->start->excludes(flags->list);
    ver1->add_option("--units", flags->units, "Number of devices from --start-mac, 1 to 99999")
        ->needs(flags->start)
        ->option_text("N [1]");
    ver1->add_option("--step", flags->step, "Count the MAC up by 1 or by 2")
        ->check(CLI::IsMember({1, 2}))
        ->needs(flags->start)
        ->option_text("1|2 [1]");
    const struct {
        const char* name;
        std::string* value;
        const char* help;
    } account_flags[] = {
        {"--sip-id-prefix", &flags->sip_id_prefix,
         "Text in front of every SIP user ID (with --start-sip-id)"},
        {"--start-sip-id", &flags->start_sip_id,
         "SIP user ID of the first device, digits only (letters go in --sip-id-prefix); counts "
         "up by one"},
        {"--auth-id-prefix", &flags->auth_id_prefix,
         "Text in front of every SIP authenticate ID (with --start-auth-id)"},
        {"--start-auth-id", &flags->start_auth_id,
         "SIP authenticate ID of the first device, digits only (letters go in "
         "--auth-id-prefix); counts up by one"},
    };
    for (const auto& flag : account_flags)
        ver1->add_option(flag.name, *flag.value, flag.help)
            ->excludes(flags->csv)
            ->option_text("TEXT");
    add_output_flags(*ver1, flags->output);
    ver1->footer(
        std::string("Give the devices with exactly one of --csv, --start-mac or --mac-list.\n"
                    "The SIP ID flags go with --start-mac and --mac-list; they fill P35/P36, "
                    "P4060/P4090 or\nP3060/P3090, whichever pair the template defines.\n\n"
                    "Examples:\n"
                    "  vnxml ver1 --template template.txt --csv settings.csv --output out\n"
                    "  vnxml ver1 --template template.txt --start-mac 0a1b2c000001 --units 500 "
                    "--step 2 --output out\n"
                    "  vnxml ver1 --template template.txt --mac-list macs.txt "
                    "--sip-id-prefix ext --start-sip-id 1000 --output out\n"
                    "  printf '0a1b2c000001\\n0a1b2c000009\\n' | vnxml ver1 --template "
                    "template.txt --mac-list - --output out\n"
                    "  vnxml ver1 --template template.txt --csv settings.csv --output out "
                    "--encrypt --password-file pw.txt --verify\n\n") +
        password_sources + "\n\n" + exit_statuses);
    return {ver1, [flags] { return run_ver1(*flags); }};
}

}  // namespace vn::cli
