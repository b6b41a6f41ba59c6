// Where the command line gets the password of the encrypted copies; never from an argument.
#include "cli/password_input.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "cli/console.h"
#include "engine/files.h"
#include "engine/finding.h"
#include "engine/password.h"

#ifdef _WIN32
#include "engine/windows_api.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace vn::cli {

namespace {

// Longer than any accepted password; reserved up front so the text is never reallocated
// (a reallocation would leave a copy of the secret in freed memory).
constexpr std::size_t password_capacity = 1024;

std::string first_line_of(const std::string& file_name) {
    const std::filesystem::path path = path_from_utf8(file_name);
    const FileHandle file = open_file(path, "rb");
    if (!file) throw Failure("cannot open " + quoted(path) + ": " + std::strerror(errno));
    std::string line;
    line.reserve(password_capacity);
    for (int c; (c = std::getc(file.get())) != EOF && c != '\n' && c != '\r';) {
        if (line.size() + 1 == password_capacity) break;  // far past the rule's 40 characters
        line += static_cast<char>(c);
    }
    if (std::ferror(file.get())) {
        wipe(line);
        throw Failure("cannot read " + quoted(path) + ": " + std::strerror(errno));
    }
    return line;
}

#ifdef _WIN32

// The console, with echo off while the password is typed.
std::optional<std::string> ask_at_terminal(const char* prompt) {
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return std::nullopt;
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) {
        CloseHandle(input);
        return std::nullopt;
    }
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    SetConsoleMode(input, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT);
    std::wstring wide(password_capacity, L'\0');
    DWORD got = 0;
    const BOOL ok =
        ReadConsoleW(input, wide.data(), static_cast<DWORD>(wide.size() - 1), &got, nullptr);
    SetConsoleMode(input, mode);
    CloseHandle(input);
    std::fputs("\n", stderr);
    if (!ok) {
        SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
        throw Failure("cannot read the password from the console");
    }
    while (got > 0 && (wide[got - 1] == L'\n' || wide[got - 1] == L'\r')) --got;
    std::string password(password_capacity * 3, '\0');
    const int length =
        got == 0
            ? 0
            : WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(got), password.data(),
                                  static_cast<int>(password.size()), nullptr, nullptr);
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    password.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return password;
}

#else

// The terminal's settings while echo is off, restored by a signal that ends the program, so
// an interrupted prompt does not leave the terminal silent.
int terminal_fd = -1;
struct termios saved_settings;

extern "C" void restore_terminal_and_exit(int signal_number) {
    tcsetattr(terminal_fd, TCSAFLUSH, &saved_settings);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// The controlling terminal itself, not standard input, so a MAC list can come through a pipe.
std::optional<std::string> ask_at_terminal(const char* prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct termios settings;
    if (tcgetattr(fd, &settings) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (::write(fd, prompt, std::strlen(prompt)) < 0) {
        ::close(fd);
        return std::nullopt;
    }

    terminal_fd = fd;
    saved_settings = settings;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    constexpr int signal_count = sizeof signals / sizeof signals[0];
    struct sigaction handler {};
    handler.sa_handler = restore_terminal_and_exit;
    sigemptyset(&handler.sa_mask);
    struct sigaction previous[signal_count];
    for (int i = 0; i < signal_count; ++i) sigaction(signals[i], &handler, &previous[i]);

    struct termios silent = settings;
    silent.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
    silent.c_lflag |= ICANON;
    tcsetattr(fd, TCSAFLUSH, &silent);

    std::string password;
    password.reserve(password_capacity);
    bool failed = false;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0 || c == '\n' || c == '\r') break;
        if (password.size() + 1 < password_capacity) password += c;
    }

    tcsetattr(fd, TCSAFLUSH, &settings);
    for (int i = 0; i < signal_count; ++i) sigaction(signals[i], &previous[i], nullptr);
    terminal_fd = -1;
    if (::write(fd, "\n", 1) < 0) failed = true;
    ::close(fd);
    if (failed) {
        wipe(password);
        throw Failure("cannot read the password from the terminal");
    }
    return password;
}

#endif

}  // namespace

std::string read_password(const std::optional<std::string>& password_file, bool confirm) {
    if (password_file) return first_line_of(*password_file);

    if (const char* from_environment = std::getenv(password_variable)) {
        std::string password;
        password.reserve(password_capacity);
        password.append(from_environment, std::strlen(from_environment));
        return password;
    }

    std::optional<std::string> password = ask_at_terminal("Password (P1359): ");
    if (!password)
        throw UsageError(std::string("no password: set the environment variable ") +
                         password_variable +
                         ", give --password-file FILE, or run vnxml at a terminal to type it");
    if (confirm) {
        std::optional<std::string> again = ask_at_terminal("Repeat the password: ");
        const bool same = again && *again == *password;
        if (again) wipe(*again);
        if (!same) {
            wipe(*password);
            throw CheckFailed("the two passwords typed differ");
        }
    }
    return std::move(*password);
}

}  // namespace vn::cli
