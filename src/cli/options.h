// What the commands share: the output flags, the closing of a generating run, help texts.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>

#include "engine/input_rules.h"
#include "engine/jobs.h"

namespace vn::cli {

// Where the password comes from, for the help of every command that needs one.
extern const char* const password_sources;
// The exit statuses, for the help of every command.
extern const char* const exit_statuses;

// The flags that every generating command has.
struct OutputFlags {
    std::string output;
    std::string header{default_xml_header};
    bool encrypt = false;
    std::string password_file;
    CLI::Option* password_file_option = nullptr;
    bool verify = false;
    bool list = false;
    bool quiet = false;
};

void add_output_flags(CLI::App& command, OutputFlags& flags);

// The value of an option when it was given on the command line.
std::optional<std::string> given(const CLI::Option* option, const std::string& value);

// A generating command after its flags are read: the output flags put into the request, the
// password read, the output folder made, the run, the closing line; returns the exit status.
// The password lives in the request only, and is wiped here.
int generate(const OutputFlags& flags, RunRequest& request);

}  // namespace vn::cli
