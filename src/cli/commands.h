// The commands of vnxml: each adds itself and its flags to the program's parser.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace vn::cli {

// A command as the program sees it: its parser, and what runs when it was given, returning the
// exit status. The flags live inside `run`.
struct Command {
    CLI::App* parser = nullptr;
    std::function<int()> run;
};

Command add_ver1_command(CLI::App& app);
Command add_ver2_command(CLI::App& app);
Command add_check_command(CLI::App& app);
Command add_decrypt_command(CLI::App& app);

}  // namespace vn::cli
