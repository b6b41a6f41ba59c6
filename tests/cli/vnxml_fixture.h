// Runs the real vnxml for the command-line tests: a process of its own, both outputs and the
// exit status collected, and every password a test hands over checked absent from the output.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <cwchar>
#include <thread>

#include "engine/windows_api.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include "engine/files.h"
#include "test_util.h"

namespace vn::test {

inline const std::string examples = VN_EXAMPLES;
inline const std::string password = "Pa55-w0rd!x";

// Every password any test hands to the program; none may ever show in its output.
inline const std::vector<std::string> secrets = {
    password,    "other!Pw",    "other2!Pw",         "other3!Pw",
    "has space", "Fixture-pw1", std::string(41, 'k')};

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32
using ProcessId = DWORD;
#else
using ProcessId = pid_t;
#endif

struct Launch {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;        // added to the environment
    std::string input;                             // standard input
    std::function<void(ProcessId)> while_running;  // called once the program has started
    // Standard output holds a device file's bytes, not text: on Windows its line ends are
    // kept as they are instead of being read as the console's CR LF.
    bool binary_output = false;
};

// Every password any test hands to the program must be absent from both outputs.
inline void expect_no_secret(const Result& result) {
    for (const std::string& secret : secrets) {
        EXPECT_EQ(result.out.find(secret), std::string::npos) << "the password on stdout";
        EXPECT_EQ(result.err.find(secret), std::string::npos) << "the password on stderr";
    }
}

#ifdef _WIN32

inline std::wstring wide(const std::string& utf8) {
    return path_from_utf8(utf8).wstring();
}

// One argument as CommandLineToArgvW reads it back: quoted when needed, with the backslashes
// before a quote doubled.
inline std::wstring quoted_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The console's CR LF line ends read as LF, so the tests compare the same text on both systems.
inline std::string from_console(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Everything a pipe delivers until its writer closes it.
inline void drain(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        sink.append(buffer, got);
}

// Runs vnxml without a console (so it has no terminal to ask at), with VNXML_PASSWORD only
// where the test sets it; collects both outputs and the exit status.
inline Result run_vnxml(const Launch& launch) {
    std::wstring environment;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1)
            if (_wcsnicmp(e, L"VNXML_PASSWORD=", 15) != 0) environment.append(e).push_back(L'\0');
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : launch.env)
        environment.append(wide(name + "=" + value)).push_back(L'\0');
    environment.push_back(L'\0');

    const std::wstring program = wide(VNXML_PROGRAM);
    std::wstring command_line = quoted_argument(program);
    for (const std::string& argument : launch.args)
        command_line += L" " + quoted_argument(wide(argument));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in[2], out[2], err[2];  // read end, write end
    for (HANDLE* pipe : {in, out, err}) EXPECT_TRUE(CreatePipe(&pipe[0], &pipe[1], &inherit, 0));
    // The test's own ends stay out of the program, or the pipes would never close.
    SetHandleInformation(in[1], HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out[0], HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err[0], HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in[0];
    startup.hStdOutput = out[1];
    startup.hStdError = err[1];
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                                        TRUE, DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT,
                                        environment.data(), nullptr, &startup, &process);
    CloseHandle(in[0]);
    CloseHandle(out[1]);
    CloseHandle(err[1]);
    Result result;
    if (!started) {
        ADD_FAILURE() << "cannot start " << VNXML_PROGRAM << ": Windows error " << GetLastError();
        for (HANDLE handle : {in[1], out[0], err[0]}) CloseHandle(handle);
        return result;
    }
    if (launch.while_running) launch.while_running(process.dwProcessId);

    // Feed standard input and drain both outputs together, so no pipe fills up.
    std::thread feeder([&] {
        DWORD put = 0;
        if (!launch.input.empty())
            WriteFile(in[1], launch.input.data(), static_cast<DWORD>(launch.input.size()), &put,
                      nullptr);
        CloseHandle(in[1]);
    });
    std::thread error_reader([&] { drain(err[0], result.err); });
    drain(out[0], result.out);
    error_reader.join();
    feeder.join();
    CloseHandle(out[0]);
    CloseHandle(err[0]);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.status = static_cast<int>(status);
    if (!launch.binary_output) result.out = from_console(result.out);
    result.err = from_console(result.err);
    expect_no_secret(result);
    return result;
}

#else

// Runs vnxml in a new session (so it has no terminal to ask at), with VNXML_PASSWORD only
// where the test sets it; collects both outputs and the exit status.
inline Result run_vnxml(const Launch& launch) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VNXML_PASSWORD=", 15) != 0) env_text.emplace_back(*e);
    for (const auto& [name, value] : launch.env) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> arg_text = {VNXML_PROGRAM};
    arg_text.insert(arg_text.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Result result;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << VNXML_PROGRAM << ": " << std::strerror(spawned);
        for (int fd : {in[1], out[0], err[0]}) close(fd);
        return result;
    }

    if (launch.while_running) launch.while_running(pid);

    // Feed standard input and drain both outputs together, so no pipe fills up.
    std::size_t fed = 0;
    if (launch.input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 3, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t put =
                write(fds[2].fd, launch.input.data() + fed, launch.input.size() - fed);
            if (put > 0) fed += static_cast<std::size_t>(put);
            if (put <= 0 || fed == launch.input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[2].fd >= 0) close(fds[2].fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    expect_no_secret(result);
    return result;
}

#endif

inline Result run_vnxml(std::vector<std::string> args,
                        std::map<std::string, std::string> env = {}) {
    return run_vnxml(Launch{std::move(args), std::move(env), {}, {}, false});
}

// Every file below a folder, by relative path, with its bytes.
inline std::map<std::string, std::string> folder_contents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] =
                read_bytes(entry.path());
    return files;
}

// The fixture of every vnxml test: a fresh folder, and the path of a file in it.
class VnxmlTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

}  // namespace vn::test
