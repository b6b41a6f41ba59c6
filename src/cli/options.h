// What the commands share: the output flags, the closing of a generating run, help texts.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>

#include "engine/generate.h"
#include "engine/report.h"
#include "engine/ver1_document.h"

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
    bool quiet = false;
};

void add_output_flags(CLI::App& command, OutputFlags& flags);

// The value of an option when it was given on the command line.
std::optional<std::string> given(const CLI::Option* option, const std::string& value);

// Wipes a secret however the scope is left.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& secret) : secret_(secret) {}
    ~WipeOnExit();
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& secret_;
};

// A generating command after its flags are read: the password, the run, the closing line.
// `output` is the job's own, so the password exists once and is wiped here.
int generate(const OutputFlags& flags, OutputOptions& output,
             const std::function<Outcome(Reporter&)>& run);

}  // namespace vn::cli
