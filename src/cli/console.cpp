// The command line's side of a run: messages on standard error, the progress line, --verify.
#include "cli/console.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "cli/wording.h"
#include "engine/enc.h"
#include "engine/files.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vn::cli {

namespace fs = std::filesystem;

bool stderr_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void ProgressLine::update(std::size_t count) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_length_ > 0 && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const std::string text =
        std::to_string(count) + (count == 1 ? " device file written" : " device files written");
    std::fprintf(stderr, "\r%s", text.c_str());
    std::fflush(stderr);
    shown_length_ = text.size();
}

void ProgressLine::erase() {
    if (shown_length_ == 0) return;
    std::fprintf(stderr, "\r%s\r", std::string(shown_length_, ' ').c_str());
    std::fflush(stderr);
    shown_length_ = 0;
}

namespace {
// Set by the handler on whichever thread the signal lands (device files are written on a
// second one), read by the run's thread: a lock-free atomic serves both.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);
// A program started with Ctrl-C ignored (in the background of a script, under nohup) keeps
// ignoring it.
bool interrupt_ignored = false;

extern "C" void on_interrupt(int) {
    interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
}
}  // namespace

InterruptToCancel::InterruptToCancel() {
    interrupted = 0;
    interrupt_ignored = std::signal(SIGINT, on_interrupt) == SIG_IGN;
    if (interrupt_ignored) std::signal(SIGINT, SIG_IGN);
}

InterruptToCancel::~InterruptToCancel() {
    std::signal(SIGINT, interrupt_ignored ? SIG_IGN : SIG_DFL);
}

bool InterruptToCancel::requested() {
    return interrupted != 0;
}

void print_error(const std::string& message, ProgressLine* progress) {
    if (progress) progress->erase();
    std::fflush(stdout);
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    std::fflush(stderr);
}

int exit_status_of(const Finding& problem) {
    return is_unreadable_input(problem.rule) ? exit_failure : exit_check_failed;
}

int exit_status_of(const std::exception& thrown) {
    if (dynamic_cast<const UsageError*>(&thrown)) return exit_usage;
    if (dynamic_cast<const CheckFailed*>(&thrown)) return exit_check_failed;
    if (const auto* refused = dynamic_cast<const Refused*>(&thrown))
        return exit_status_of(refused->finding());
    return exit_failure;
}

void ConsoleReporter::problem(const Finding& finding) {
    stopped_by_ = finding;
    if (!finding.report_title.empty()) {
        progress_.erase();
        std::fprintf(stderr, "%s\n%s\n", finding.report_title.c_str(), finding.text.c_str());
        std::fflush(stderr);
    }
    if (const std::string words = cli_wording(finding); !words.empty())
        print_error(words, &progress_);
}

namespace {
// The word a list line starts with: what was written for the device.
const char* listed_as(const DeviceWritten& device) {
    switch (device.file_change) {
        case Change::added:
            return "new";
        case Change::changed:
            return "changed";
        default:
            return "copy";  // only the encrypted copy was written anew
    }
}
}  // namespace

void ConsoleReporter::device_written(const DeviceWritten& device) {
    if (verify_folder_) verify(device.file);
    counts_.add(device);
    if (list_ && device.wrote()) {
        progress_.erase();
        std::printf("%s %s\n", listed_as(device), path_to_utf8(device.file.filename()).c_str());
        std::fflush(stdout);
    }
    progress_.update(counts_.total());
}

void ConsoleReporter::verify(const fs::path& file) const {
    const fs::path copy = path_from_utf8(*verify_folder_ + "/encrypted") / file.filename();
    const std::string device = read_file(file);
    std::size_t offset = 0;
    bool same = true;
    try {
        decrypt_file(
            copy,
            [&](std::string_view piece) {
                if (same && (piece.size() > device.size() - offset ||
                             device.compare(offset, piece.size(), piece) != 0))
                    same = false;
                offset += piece.size();
            },
            *password_);
    } catch (const Failure& failure) {
        throw CheckFailed("the encrypted copy " + quoted(copy) +
                          " does not decrypt to its device file: " + failure.what());
    }
    if (!same || offset != device.size())
        throw CheckFailed("the encrypted copy " + quoted(copy) +
                          " does not decrypt to its device file " + quoted(file));
}

}  // namespace vn::cli
