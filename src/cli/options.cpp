// What the commands share: the output flags, the closing of a generating run, help texts.
#include "cli/options.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/console.h"
#include "cli/password_input.h"
#include "cli/wording.h"
#include "engine/files.h"
#include "engine/generate.h"
#include "engine/password.h"
#include "engine/paths.h"

namespace vn::cli {

const char* const password_sources =
    "The password of the encrypted copies (1 to 40 ASCII characters from 33 to 126, the phone's\n"
    "P1359) comes from --password-file FILE (its first line), else from the environment\n"
    "variable VNXML_PASSWORD, else it is asked at the terminal without echo. It is never\n"
    "accepted as an argument: other users of the computer can read those.";

const char* const exit_statuses =
    "Exit status: 0 done, 1 an input that was read but is not acceptable (a check failed, a\n"
    "wrong password; the message says which), 2 usage error (an unknown or misspelt flag or\n"
    "command, flags that do not fit together), 3 the system failed (a file that cannot be read\n"
    "or written). Ctrl-C stops a run after the device in hand, every file complete, with 130.";

void add_output_flags(CLI::App& command, OutputFlags& flags) {
    command
        .add_option("--output,-o", flags.output,
                    "Folder that receives the device files; made, with its parents, when missing")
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
    command.add_flag("--list", flags.list,
                     "Name each device written on standard output as it is done: \"new FILE\", "
                     "\"changed FILE\", or \"copy FILE\" when only its encrypted copy was "
                     "written anew (unchanged ones are not named)");
    command.add_flag("--quiet,-q", flags.quiet,
                     "Print nothing but errors (and the names of --list)");
}

std::optional<std::string> given(const CLI::Option* option, const std::string& value) {
    if (option && option->count() > 0) return value;
    return std::nullopt;
}

namespace {
// After the message of a run that stopped part way: the files it left are whole, and how many.
void print_written_before_stop(std::size_t count) {
    if (count == 0) return;
    std::fprintf(stderr, "%s\n", written_before_stop_text(count).c_str());
}

namespace fs = std::filesystem;

// The output folder, made with its parents when it does not exist yet, as command-line tools
// make theirs (the window chooses an existing folder). The folders made are removed again
// when they are still empty at the end, so a run that stops at a check leaves nothing behind.
class OutputFolder {
public:
    // Throws Failure when something else stands there or the folder cannot be made.
    explicit OutputFolder(const std::string& output) : folder_(path_from_utf8(output)) {
        // "out/" names the folder "out": its parent is the parent of "out".
        while (!folder_.has_filename() && folder_.has_relative_path())
            folder_ = folder_.parent_path();
        std::error_code ec;
        const fs::file_status status = fs::status(folder_, ec);
        switch (status.type()) {
            case fs::file_type::directory:
                return;
            case fs::file_type::not_found:
                break;
            case fs::file_type::regular:
                throw Failure("the output folder " + quoted(folder_) + " is a file, not a folder");
            default:
                if (ec)
                    throw Failure("cannot use the output folder " + quoted(folder_) + ": " +
                                  ec.message());
                throw Failure("the output folder " + quoted(folder_) + " is not a folder");
        }
        // The outermost folder that is missing, so the cleanup stops where it began.
        top_made_ = folder_;
        for (fs::path parent = folder_.parent_path();
             !parent.empty() && parent != top_made_ && !fs::exists(parent, ec);
             parent = parent.parent_path())
            top_made_ = parent;
        fs::create_directories(folder_, ec);
        if (ec) {
            remove_empty_folders_made();
            throw Failure("cannot create the output folder " + quoted(folder_) + ": " +
                          ec.message());
        }
    }
    ~OutputFolder() { remove_empty_folders_made(); }
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // The run has written its files: the folders stay, even if it wrote none.
    void keep() { top_made_.clear(); }

private:
    void remove_empty_folders_made() noexcept {
        if (top_made_.empty()) return;
        std::error_code ec;
        // remove() takes only an empty folder, so files written before a failure stay.
        for (fs::path folder = folder_; fs::remove(folder, ec) && folder != top_made_;
             folder = folder.parent_path()) {
        }
        top_made_.clear();
    }

    fs::path folder_;
    fs::path top_made_;  // empty when nothing was made, or the folders are kept
};

}  // namespace

int generate(const OutputFlags& flags, RunRequest& request) {
    // An empty name would put the device files at the root of the file system.
    if (flags.output.empty()) throw UsageError("--output needs the name of a folder");
    request.output_folder = flags.output;
    request.header = flags.header;
    request.encrypt = flags.encrypt;
    WipeOnExit wipe_password(request.password);
    if (flags.encrypt)
        request.password =
            read_password(given(flags.password_file_option, flags.password_file), true);
    OutputFolder folder(flags.output);

    ProgressLine progress(!flags.quiet && stderr_is_terminal());
    ConsoleReporter reporter(progress, flags.verify ? &request.output_folder : nullptr,
                             &request.password, flags.list);
    InterruptToCancel interrupt;
    Outcome outcome = Outcome::stopped;
    try {
        outcome = run_request(request, reporter);
    } catch (const UsageError&) {
        throw;
    } catch (const std::exception& failure) {
        print_error(failure.what(), &progress);
        print_written_before_stop(reporter.written());
        return exit_status_of(failure);
    }
    progress.erase();
    if (outcome == Outcome::cancelled) {
        std::fprintf(stderr,
                     "The run was cancelled: %zu device files were written before it stopped, "
                     "each of them complete.\n",
                     reporter.written());
        return exit_interrupted;
    }
    if (outcome != Outcome::completed) {
        print_written_before_stop(reporter.written());
        return reporter.stopped_by() ? exit_status_of(*reporter.stopped_by()) : exit_check_failed;
    }
    folder.keep();
    if (!flags.quiet) {
        // Into a folder that held none of them, the line stays as it always was; otherwise it
        // says what was done, on the same line, so a script's reading of it still works.
        const DeviceCounts& counts = reporter.counts();
        const std::size_t count = counts.total();
        const std::string done = counts.all_added() ? "" : ": " + device_counts_text(counts);
        std::printf("%zu device file%s written to %s%s\n", count, count == 1 ? "" : "s",
                    flags.output.c_str(), done.c_str());
        std::fflush(stdout);
        for (const Finding& warning : reporter.warnings())
            std::fprintf(stderr, "Warning: %s\n", cli_wording(warning).c_str());
    }
    return exit_done;
}

}  // namespace vn::cli
