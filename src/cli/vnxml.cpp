// vnxml: the command-line program over the engine; flags in, device files out, exit statuses.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/password_input.h"
#include "engine/version.h"

#ifdef _WIN32
#include "engine/windows_api.h"
// After windows.h, whose types it uses.
#include <shellapi.h>
#endif

namespace vn::cli {

namespace {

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

    const Command commands[] = {add_ver1_command(app), add_ver2_command(app),
                                add_check_command(app), add_decrypt_command(app)};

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
        // Unknown names first: a misspelt flag also makes the parser miss the one it meant.
        const std::optional<std::string> unplaced = unplaced_arguments_message(app, argc, argv);
        throw UsageError(unplaced ? *unplaced : error.what());
    }

    for (const Command& command : commands)
        if (command.parser->parsed()) return command.run();
    return exit_usage;  // the parser requires one command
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
    } catch (const std::exception& thrown) {
        print_error(thrown.what());
        return exit_status_of(thrown);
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
