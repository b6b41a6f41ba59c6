// vnxml: the command-line program over the engine; flags in, device files out, exit statuses.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "console.h"
#include "enc.h"
#include "files.h"
#include "generate.h"
#include "password.h"
#include "password_input.h"
#include "report.h"
#include "ver1_document.h"
#include "version.h"

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#endif

namespace vn::cli {

namespace {

const char* const password_sources =
    "The password of the encrypted copies (1 to 40 ASCII characters from 33 to 126, the phone's\n"
    "P1359) comes from --password-file FILE (its first line), else from the environment\n"
    "variable VNXML_PASSWORD, else it is asked at the terminal without echo. It is never\n"
    "accepted as an argument: other users of the computer can read those.";

const char* const exit_statuses =
    "Exit status: 0 done, 1 a check failed (the message says which), 2 usage error,\n"
    "3 unexpected failure (a file that cannot be read or written). Ctrl-C stops a run after\n"
    "the device in hand, every file complete, with 130.";

// The flags that every generating command has.
struct OutputFlags {
    std::string output;
    std::string header{default_xml_header};
    bool encrypt = false;
    std::string password_file;
    CLI::Option* password_file_option = nullptr;
    bool verify = false;
    bool quiet = false;
};

void add_output_flags(CLI::App& command, OutputFlags& flags) {
    command.add_option("--output,-o", flags.output, "Folder that receives the device files")
        ->required()
        ->option_text("DIR");
    command
        .add_option("--header", flags.header,
                    std::string("Text of the comment at the top of every device file; default "
                                "(also for \"\"): ") +
                        std::string(default_xml_header))
        ->option_text("TEXT");
    auto* encrypt =
        command.add_flag("--encrypt", flags.encrypt,
                         "Also write an encrypted copy of every device file into DIR/encrypted");
    flags.password_file_option =
        command
            .add_option("--password-file", flags.password_file,
                        "Read the password from the first line of FILE (with --encrypt)")
            ->needs(encrypt)
            ->option_text("FILE");
    command
        .add_flag("--verify", flags.verify,
                  "Decrypt every copy again right after writing it and compare it with its "
                  "device file (with --encrypt)")
        ->needs(encrypt);
    command.add_flag("--quiet,-q", flags.quiet, "Print nothing but errors");
}

std::optional<std::string> given(const CLI::Option* option, const std::string& value) {
    if (option && option->count() > 0) return value;
    return std::nullopt;
}

// Wipes a secret however the scope is left.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& secret) : secret_(secret) {}
    ~WipeOnExit() { wipe(secret_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& secret_;
};

// A generating command after its flags are read: the password, the run, the closing line.
// `output` is the job's own, so the password exists once and is wiped here.
int generate(const OutputFlags& flags, OutputOptions& output,
             const std::function<Outcome(Reporter&)>& run) {
    output.output_folder = flags.output;
    output.header = flags.header;
    output.encrypt = flags.encrypt;
    WipeOnExit wipe_password(output.password);
    if (flags.encrypt) {
        output.password =
            read_password(given(flags.password_file_option, flags.password_file), true);
        if (const std::string_view problem = password_problem(output.password); !problem.empty()) {
            print_error(std::string(problem));
            return exit_check_failed;
        }
    }

    ProgressLine progress(!flags.quiet && stderr_is_terminal());
    ConsoleReporter reporter(progress, flags.verify ? &output.output_folder : nullptr,
                             &output.password);
    InterruptToCancel interrupt;
    const Outcome outcome = run(reporter);
    progress.erase();
    if (outcome == Outcome::cancelled) {
        std::fprintf(stderr,
                     "The run was cancelled: %zu device files were written before it stopped, "
                     "each of them complete.\n",
                     reporter.written());
        return exit_interrupted;
    }
    if (outcome != Outcome::completed) return exit_check_failed;
    if (!flags.quiet) {
        const std::size_t count = reporter.written();
        std::printf("%zu device file%s written to %s\n", count, count == 1 ? "" : "s",
                    flags.output.c_str());
    }
    return exit_done;
}

std::string read_standard_input() {
    std::string text;
    char buffer[16384];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        text.append(buffer, got);
    if (std::ferror(stdin)) throw Failure("cannot read the MAC list from standard input");
    return text;
}

// --- check -----------------------------------------------------------------------------

struct CheckFlags {
    std::string template_path;
    std::string csv_path;
    std::string output;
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

// --- decrypt ---------------------------------------------------------------------------

struct DecryptFlags {
    std::string copy;
    std::string output;
    CLI::Option* output_option = nullptr;
    std::string password_file;
    CLI::Option* password_file_option = nullptr;
};

int decrypt_copy(const DecryptFlags& flags) {
    std::string password =
        read_password(given(flags.password_file_option, flags.password_file), false);
    WipeOnExit wipe_password(password);
    const auto copy = path_from_utf8(flags.copy);
    if (flags.output_option->count() > 0) {
        // Nothing reaches the target unless the whole copy decrypts.
        AtomicFile out(path_from_utf8(flags.output));
        decrypt_file(
            copy, [&](std::string_view piece) { out.write(piece); }, password);
        out.commit();
        return exit_done;
    }
    // A wrong password shows only at the end: hold the text back until then, so standard
    // output never receives garbage.
    std::string plain;
    WipeOnExit wipe_plain(plain);
    // Room for the whole text up front: growing would leave copies of it in freed memory.
    std::error_code size_error;
    const auto copy_size = std::filesystem::file_size(copy, size_error);
    if (!size_error) plain.reserve(static_cast<std::size_t>(copy_size));
    decrypt_file(
        copy, [&](std::string_view piece) { plain.append(piece); }, password);
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (std::fwrite(plain.data(), 1, plain.size(), stdout) != plain.size() ||
        std::fflush(stdout) != 0)
        throw Failure("cannot write to standard output");
    return exit_done;
}

// --- the program -----------------------------------------------------------------------

int run_program(int argc, char** argv) {
    CLI::App app(
        "Writes one XML provisioning file per SIP phone from a configuration template "
        "and per-device values.",
        "vnxml");
    app.require_subcommand(1);
    app.set_version_flag(
        "--version", std::string("vnxml ") + version::version + " (" + version::release_date + ")");
    app.footer(std::string("Examples:\n"
                           "  vnxml ver1 --template template.txt --csv settings.csv --output out\n"
                           "  vnxml ver1 --template template.txt --start-mac 0a1b2c000001 "
                           "--units 500 --output out\n"
                           "  vnxml ver2 --template template.xml --csv settings.csv --output out\n"
                           "  vnxml check --template template.txt --csv settings.csv --output out\n"
                           "  vnxml decrypt out/encrypted/cfg0a1b2c000001.xml -o "
                           "cfg0a1b2c000001.xml\n"
                           "Run 'vnxml COMMAND --help' for the flags of a command.\n\n") +
               password_sources + "\n\n" + exit_statuses);

    // ver1
    auto* ver1 = app.add_subcommand(
        "ver1", "Ver 1: a TXT template with a CSV settings file, sequential MACs or a MAC list");
    std::string ver1_template;
    std::string csv_path;
    std::string start_mac;
    std::string units = "1";
    int step = 1;
    std::string mac_list;
    std::string sip_id_prefix;
    std::string start_sip_id;
    std::string auth_id_prefix;
    std::string start_auth_id;
    OutputFlags ver1_output;
    ver1->add_option("--template,-t", ver1_template, "The TXT template")
        ->required()
        ->option_text("FILE");
    auto* csv = ver1->add_option("--csv", csv_path,
                                 "CSV settings file: a column \"mac\" and one column per P name")
                    ->option_text("FILE");
    auto* start = ver1->add_option("--start-mac", start_mac,
                                   "MAC of the first device (12 hexadecimal digits)")
                      ->option_text("MAC");
    auto* list = ver1->add_option("--mac-list", mac_list,
                                  "File with one MAC per line; - reads standard input")
                     ->option_text("FILE");
    csv->excludes(start)->excludes(list);
    start->excludes(list);
    ver1->add_option("--units", units, "Number of devices from --start-mac, 1 to 99999")
        ->needs(start)
        ->option_text("N [1]");
    ver1->add_option("--step", step, "Count the MAC up by 1 or by 2")
        ->check(CLI::IsMember({1, 2}))
        ->needs(start)
        ->option_text("1|2 [1]");
    const struct {
        const char* name;
        std::string* value;
        const char* help;
    } account_flags[] = {
        {"--sip-id-prefix", &sip_id_prefix, "Text in front of every SIP user ID"},
        {"--start-sip-id", &start_sip_id, "SIP user ID of the first device; counts up by one"},
        {"--auth-id-prefix", &auth_id_prefix, "Text in front of every SIP authenticate ID"},
        {"--start-auth-id", &start_auth_id,
         "SIP authenticate ID of the first device; counts up by one"},
    };
    for (const auto& flag : account_flags)
        ver1->add_option(flag.name, *flag.value, flag.help)->excludes(csv)->option_text("TEXT");
    add_output_flags(*ver1, ver1_output);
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

    // ver2
    auto* ver2 = app.add_subcommand("ver2", "Ver 2: an XML template with a CSV settings file");
    std::string ver2_template;
    std::string ver2_csv;
    OutputFlags ver2_output;
    ver2->add_option("--template,-t", ver2_template, "The XML template")
        ->required()
        ->option_text("FILE");
    ver2->add_option("--csv", ver2_csv,
                     "CSV settings file: a column \"mac\" and one column per item name")
        ->required()
        ->option_text("FILE");
    add_output_flags(*ver2, ver2_output);
    ver2->footer(std::string("Example:\n"
                             "  vnxml ver2 --template template.xml --csv settings.csv --output "
                             "out --header \"Head office\"\n\n") +
                 password_sources + "\n\n" + exit_statuses);

    // check
    auto* check_command = app.add_subcommand(
        "check", "Read a template and a CSV settings file, write nothing, list every problem");
    CheckFlags check_flags;
    check_command
        ->add_option("--template,-t", check_flags.template_path,
                     "The template: .txt is Ver 1, .xml is Ver 2")
        ->required()
        ->option_text("FILE");
    check_command->add_option("--csv", check_flags.csv_path, "The CSV settings file")
        ->option_text("FILE");
    check_command
        ->add_option("--output,-o", check_flags.output,
                     "Output folder: also note the device files that already exist there")
        ->option_text("DIR");
    auto* as_ver1 =
        check_command->add_flag("--ver1", check_flags.ver1, "Read the template as Ver 1 (TXT)");
    auto* as_ver2 =
        check_command->add_flag("--ver2", check_flags.ver2, "Read the template as Ver 2 (XML)");
    as_ver1->excludes(as_ver2);
    check_command->add_flag("--quiet,-q", check_flags.quiet, "Print the problems only");
    check_command->footer(std::string(
        "Lists on standard output every problem (\"Error: ...\", a run would fail or a device\n"
        "file would be lost) and every note (\"Note: ...\", worth a look, with the fix), each "
        "with\nits CSV row number. Exit status 0 when there is no problem (notes alone "
        "still give 0),\n1 when there is one, 2 for a usage error.\n\n"
        "Example:\n"
        "  vnxml check --template template.txt --csv settings.csv --output out\n"));

    // decrypt
    auto* decrypt_command =
        app.add_subcommand("decrypt", "Turn an encrypted copy back into its device file");
    DecryptFlags decrypt_flags;
    decrypt_command->add_option("COPY", decrypt_flags.copy, "The encrypted copy")
        ->required()
        ->option_text("FILE");
    decrypt_flags.output_option =
        decrypt_command
            ->add_option("--output,-o", decrypt_flags.output,
                         "Write the device file here (default: standard output)")
            ->option_text("FILE");
    decrypt_flags.password_file_option =
        decrypt_command
            ->add_option("--password-file", decrypt_flags.password_file,
                         "Read the password from the first line of FILE")
            ->option_text("FILE");
    decrypt_command->footer(
        std::string("Examples:\n"
                    "  vnxml decrypt out/encrypted/cfg0a1b2c000001.xml -o cfg0a1b2c000001.xml "
                    "--password-file pw.txt\n"
                    "  openssl enc -d -aes-256-cbc -md md5 -pass file:pw.txt -in "
                    "out/encrypted/cfg0a1b2c000001.xml\n"
                    "    (the same with OpenSSL; without -md md5 it uses another digest and "
                    "fails)\n\n") +
        password_sources + "\n\n" + exit_statuses);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(error);  // --help, --version
        // The parser's message would repeat the arguments, a password typed there included.
        for (int i = 1; i < argc; ++i) {
            const std::string_view argument = argv[i];
            if (argument.rfind("--pass", 0) == 0 && argument.rfind("--password-file", 0) != 0)
                throw UsageError(std::string("the password is never taken as an argument (other "
                                             "users can read those): set ") +
                                 password_variable +
                                 ", give --password-file FILE, or type it when asked");
        }
        print_error(std::string(error.what()) +
                    "\nRun 'vnxml --help' or 'vnxml COMMAND --help' for the flags.");
        return exit_usage;
    }

    if (ver1->parsed()) {
        const bool sequential = start->count() > 0;
        if (csv->count() == 0 && !sequential && list->count() == 0)
            throw UsageError(
                "give the devices with --csv FILE, --start-mac MAC or --mac-list FILE");
        if (csv->count() > 0) {
            Ver1CsvJob job;
            job.template_path = ver1_template;
            job.csv_path = csv_path;
            return generate(ver1_output, job.output, [&](Reporter& reporter) {
                int sign = 0;
                return run_ver1_csv(job, sign, reporter);
            });
        }
        Ver1ManualJob job;
        job.template_path = ver1_template;
        job.sequential = sequential;
        job.starting_address = start_mac;
        job.units = units;
        job.step_by_2 = step == 2;
        if (!sequential)
            job.mac_list =
                mac_list == "-" ? read_standard_input() : read_file(path_from_utf8(mac_list));
        job.sip_id_prefix = sip_id_prefix;
        job.starting_sip_id = start_sip_id;
        job.auth_id_prefix = auth_id_prefix;
        job.starting_auth_id = start_auth_id;
        return generate(ver1_output, job.output, [&](Reporter& reporter) {
            int sign = 0;
            return run_ver1_manual(job, sign, reporter);
        });
    }
    if (ver2->parsed()) {
        Ver2Job job;
        job.template_path = ver2_template;
        job.csv_path = ver2_csv;
        return generate(ver2_output, job.output,
                        [&](Reporter& reporter) { return run_ver2(job, reporter); });
    }
    if (check_command->parsed()) return check(check_flags);
    return decrypt_copy(decrypt_flags);
}

}  // namespace

// The program, with every way out mapped to its exit status and message.
int main_with(int argc, char** argv) {
    try {
        return run_program(argc, argv);
    } catch (const UsageError& error) {
        print_error(std::string(error.what()) +
                    "\nRun 'vnxml --help' or 'vnxml COMMAND --help' for the flags.");
        return exit_usage;
    } catch (const CheckFailed& error) {
        print_error(error.what());
        return exit_check_failed;
    } catch (const std::exception& failure) {
        print_error(failure.what());
        return exit_failure;
    }
}

}  // namespace vn::cli

#ifdef _WIN32
// The arguments as UTF-8, so paths with any characters arrive whole; the console shows UTF-8.
int main() {
    SetConsoleOutputCP(CP_UTF8);
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        text.resize(text.size() - 1);
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return vn::cli::main_with(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    return vn::cli::main_with(argc, argv);
}
#endif
