// Tests of the vnxml program itself: the same files as the engine, exit statuses, messages,
// passwords.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <thread>

#include "engine/windows_api.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the vnxml program as a child process and compares its exit status, its two outputs and the
// files it leaves with what they should be. A test describes a run in a Launch, run_vnxml starts
// the program with pipes on its three standard streams and gathers a Result, and the test then
// looks at that and at a temporary folder. There is one run_vnxml for Windows and one for POSIX
// systems; both take VNXML_PASSWORD out of the inherited environment and end by checking that no
// test password shows in the output. Larger tests are tables of cases run in a loop, and the names
// in the input mistake table must also match the rows of docs/bad-input.md.
extern char** environ;
#endif

#include "bad_input_doc.h"
#include "engine/files.h"
#include "engine/generate.h"
#include "engine/report.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::list_folder;
using test::read_bytes;
using test::RecordingReporter;
using test::TempDir;
using test::write_bytes;

const std::string examples = VN_EXAMPLES;
// Keeps to the rules --encrypt sets: 11 characters, within the limit of 40, and each from ASCII 33
// to 126. It has to stand before the list of secrets, because that list is built from it when the
// program's globals are initialised, in the order they are written.
const std::string password = "Pa55-w0rd!x";

// Every password any test hands to the program; none may ever show in its output.
const std::vector<std::string> secrets = {
    password,    "other!Pw",    "other2!Pw",         "other3!Pw",
    "has space", "Fixture-pw1", std::string(41, 'k')};

// What one run left behind. The status stays -1 when the program could not be started, a value
// none of the tests expect, so a failed start cannot pass for a normal exit.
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

// One run of the program. The tests fill it by position, as in {args, env, input, while_running,
// binary_output}, so a new field belongs at the end, with a default; anywhere else it would shift
// the values of the existing tests.
struct Launch {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;        // added to the environment
    std::string input;                             // standard input
    // It is called before the pipes are read, so it must not wait for the program to finish a
    // large output: the program would block on a full pipe while this function waits for it.
    std::function<void(ProcessId)> while_running;  // called once the program has started
    // Standard output holds a device file's bytes, not text: on Windows its line ends are
    // kept as they are instead of being read as the console's CR LF.
    bool binary_output = false;
};

// Every password any test hands to the program must be absent from both outputs.
void expect_no_secret(const Result& result) {
    // A password that a new test hands over has to be added to the list, or its leak goes
    // unnoticed. The empty password of the tests cannot be listed, since find(\"\") succeeds at
    // position 0 in whatever text it is given and the check would fail for each run.
    for (const std::string& secret : secrets) {
        EXPECT_EQ(result.out.find(secret), std::string::npos) << "the password on stdout";
        EXPECT_EQ(result.err.find(secret), std::string::npos) << "the password on stderr";
    }
}

#ifdef _WIN32

// Uses the path conversion for plain text as well: arguments and NAME=value entries pass through
// it on their way to the wide character calls of Windows.
std::wstring wide(const std::string& utf8) {
    return path_from_utf8(utf8).wstring();
}

// One argument as CommandLineToArgvW reads it back: quoted when needed, with the backslashes
// before a quote doubled.
std::wstring quoted_argument(const std::wstring& argument) {
    // An empty argument must go on to be quoted, since without its quotes it would vanish from the
    // command line and the following argument would take its place. The test that passes an empty
    // --header depends on this.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    // Counts the backslashes seen since the last other character. They cannot be written yet,
    // because how many are needed depends on what comes after them: a quote, an ordinary character
    // or the end of the argument.
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1: the pairs read back as n backslashes and
        // the odd one makes the quote a literal character. So one backslash and a quote turn into
        // three backslashes and a quote. Before another character the backslashes stand for
        // themselves and keep their number.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The console's CR LF line ends read as LF, so the tests compare the same text on both systems.
std::string from_console(std::string text) {
    // Drops a CR only when an LF follows it directly. A CR on its own stays, so CR CR LF becomes
    // CR LF, and a stray CR in a message still makes a comparison fail.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Everything a pipe delivers until its writer closes it.
void drain(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD got = 0;
    // ReadFile fails once the last write handle of the pipe is closed and the buffered bytes are
    // used up, which ends the loop. That is why run_vnxml has to close its own copies of the write
    // ends before it calls this.
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        sink.append(buffer, got);
}

// Runs vnxml without a console (so it has no terminal to ask at), with VNXML_PASSWORD only
// where the test sets it; collects both outputs and the exit status.
Result run_vnxml(const Launch& launch) {
    std::wstring environment;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a row of strings that each end in NUL, with an empty string after the last.
        // The comparison covers the 15 characters of the name and its equals sign, and ignores
        // case because Windows does so for variable names.
        for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1)
            if (_wcsnicmp(e, L"VNXML_PASSWORD=", 15) != 0) environment.append(e).push_back(L'\0');
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : launch.env)
        environment.append(wide(name + "=" + value)).push_back(L'\0');
    // A second NUL after the last entry marks the end of the block. Without it CreateProcessW
    // would read on past the string.
    environment.push_back(L'\0');

    const std::wstring program = wide(VNXML_PROGRAM);
    std::wstring command_line = quoted_argument(program);
    for (const std::string& argument : launch.args)
        command_line += L" " + quoted_argument(wide(argument));

    // The TRUE makes the pipe handles inheritable, which the child needs for its own three ends.
    // The ends the test keeps are taken out of the inheritance again just below.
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
    // The command line is passed through data() because CreateProcessW may write to that buffer,
    // so it cannot be a constant string. DETACHED_PROCESS gives the child no console, and
    // CREATE_UNICODE_ENVIRONMENT tells Windows that the environment block holds wide characters.
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                                        TRUE, DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT,
                                        environment.data(), nullptr, &startup, &process);
    // The child has its own copies of these three ends by now. If the test kept its copies of the
    // two write ends open, the reads further down would wait for an end of output that never
    // comes.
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
        // Closing the write end is how the program learns that its input is over, so this has to
        // happen for an empty input as well.
        CloseHandle(in[1]);
    });
    std::thread error_reader([&] { drain(err[0], result.err); });
    drain(out[0], result.out);
    // Until this join returns, the other thread may still be appending to result.err. Only after
    // it may the text be converted and checked.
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
    // Done after the whole output has arrived, because a CR at the end of one buffer and the LF at
    // the start of the next would not be recognised as a pair if each piece were converted alone.
    if (!launch.binary_output) result.out = from_console(result.out);
    result.err = from_console(result.err);
    expect_no_secret(result);
    return result;
}

#else

// Runs vnxml in a new session (so it has no terminal to ask at), with VNXML_PASSWORD only
// where the test sets it; collects both outputs and the exit status.
Result run_vnxml(const Launch& launch) {
    // A password set in the shell of whoever runs the tests must not reach the program, or the
    // case that expects the \"no password\" error would find one. The 15 characters compared
    // include the equals sign, so a longer variable name that merely starts the same way is kept.
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VNXML_PASSWORD=", 15) != 0) env_text.emplace_back(*e);
    for (const auto& [name, value] : launch.env) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers refer to the characters inside the strings of env_text, so that vector must
    // have its final size before the first one is taken. An entry added later could move the
    // strings and leave the pointers dangling. The same holds for arg_text and argv below.
    for (std::string& e : env_text) envp.push_back(e.data());
    // posix_spawn finds the end of both arrays by a null pointer, not by a count.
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
    // The actions are carried out in the child in the order they are added. The three pipe ends
    // are first copied to descriptors 0, 1 and 2, and then the six originals are closed; the other
    // way round there would be nothing left to copy. A child that kept in[1] open would hold its
    // own standard input open and never see its end.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session has no controlling terminal, so the program cannot open one to ask for a
    // password. Without this flag, a run started by hand could stop and wait for somebody to type.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // Takes the program by its path, without searching PATH, and returns the error number itself.
    // That is why the failure message further down is made from spawned and not from errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // These ends belong to the child now. While the test held a write end of out or err open, read
    // would never report the end of that output and the loop below would not finish.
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
    // With nothing to send, the program must see the end of its input at once. Setting the
    // descriptor to -1 makes poll skip the entry, which is also how the loop takes finished pipes
    // out of service.
    if (launch.input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Runs until both outputs are closed, whether or not the input was taken whole. A program that
    // stops at a usage error may never read its standard input, so that pipe must not keep the
    // loop alive; what is left open is closed after the loop.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 3, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as readable because bytes may still be in the pipe after the program
            // has closed its end. Reading goes on until read returns 0, so the last lines before
            // the exit are not lost.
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
            // write may take fewer bytes than it was given, so fed remembers how far it got and
            // the next round continues from there.
            if (put > 0) fed += static_cast<std::size_t>(put);
            // The end is closed either when the input has been sent or when write fails because
            // the program no longer reads. Leaving it open after the last byte would keep a
            // program that reads up to the end of its input waiting.
            if (put <= 0 || fed == launch.input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[2].fd >= 0) close(fds[2].fd);
    int status = 0;
    // Comes after the outputs are drained. Waiting first could hang, as a program with more output
    // than a pipe holds cannot exit until somebody reads it.
    waitpid(pid, &status, 0);
    // Follows the convention of the shell, so that a program killed by a signal gets a number of
    // its own: SIGSEGV, which is 11 on Linux, gives 139 and cannot be taken for one of the exit
    // statuses from 0 to 3.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    expect_no_secret(result);
    return result;
}

#endif

// For runs that need just arguments and variables: standard input is empty, nothing is called
// during the run, and the output is treated as text.
Result run_vnxml(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return run_vnxml(Launch{std::move(args), std::move(env), {}, {}, false});
}

// Every file below a folder, by relative path, with its bytes.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
    // The keys are relative to the folder given, so the trees of two different temporary folders
    // can be compared directly. Files in subfolders are included; an empty subfolder leaves no
    // trace in the result.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = read_bytes(entry.path());
    return files;
}

// GoogleTest makes a new object of this class for every test, so each test has its own temporary
// folder and the files of one cannot affect another.
class VnxmlTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

// --- the same files as the engine ------------------------------------------------------

TEST_F(VnxmlTest, WritesTheSameFilesAsTheEngine) {
    // The three lines differ on purpose: one ends in CR LF, one has leading spaces and capital
    // letters, and the last has no line end. The engine and the program get the same bytes, so
    // they have to tidy them up in the same way.
    write_bytes(dir / "macs.txt", "0a1b2c0000a1\r\n  0A1B2C0000B2\n0a1b2c0000c3");
    using Run = std::function<Outcome(const OutputOptions&, Reporter&)>;
    // Each case states one job twice, as fields for the engine and as flags for the program. The
    // two must be changed together, otherwise the comparison below is between two different jobs.
    struct Case {
        const char* name;
        Run engine;
        std::vector<std::string> args;  // without --output
        std::string input;
    } cases[] = {
        {"Ver 1 from a CSV settings file",
         [](const OutputOptions& output, Reporter& reporter) {
             Ver1CsvJob job;
             job.template_path = examples + "/template_ver1.txt";
             job.csv_path = examples + "/settings_ver1.csv";
             job.output = output;
             return run_ver1_csv(job, reporter);
         },
         {"ver1", "--template", examples + "/template_ver1.txt", "--csv",
          examples + "/settings_ver1.csv"},
         ""},
        {"Ver 1 sequential MACs by 2 with counting IDs and a header",
         [](const OutputOptions& output, Reporter& reporter) {
             Ver1ManualJob job;
             job.template_path = examples + "/template_ver1.txt";
             // The address ends in FE, so the step of 2 goes to 100 in hexadecimal (254 + 2 = 256)
             // and the count has to carry into the next digit.
             job.starting_address = "0A1B2C0000FE";
             job.units = "4";
             job.step_by_2 = true;
             // The ampersand has a meaning of its own in XML and has to be written as an entity
             // there, so this prefix also covers the escaping.
             job.sip_id_prefix = "ext&";
             job.starting_sip_id = "0998";
             job.starting_auth_id = "5";
             job.output = output;
             // Has to come after the whole output options were assigned, since that assignment
             // would put the usual header back.
             job.output.header = "Head office";
             return run_ver1_manual(job, reporter);
         },
         {"ver1", "--template", examples + "/template_ver1.txt", "--start-mac", "0A1B2C0000FE",
          "--units", "4", "--step", "2", "--sip-id-prefix", "ext&", "--start-sip-id", "0998",
          "--start-auth-id", "5", "--header", "Head office"},
         ""},
        {"Ver 1 MAC list from a file, empty header",
         [this](const OutputOptions& output, Reporter& reporter) {
             Ver1ManualJob job;
             job.template_path = examples + "/template_ver1.txt";
             job.sequential = false;
             job.mac_list = read_bytes(dir / "macs.txt");
             job.auth_id_prefix = "a";
             job.starting_auth_id = "7";
             job.output = output;
             // An empty header is a choice of its own and differs from leaving --header out, in
             // which case the text set in the loop below applies.
             job.output.header = "";
             return run_ver1_manual(job, reporter);
         },
         {"ver1", "--template", examples + "/template_ver1.txt", "--mac-list", path("macs.txt"),
          "--auth-id-prefix", "a", "--start-auth-id", "7", "--header", ""},
         ""},
        {"Ver 1 MAC list from standard input",
         [](const OutputOptions& output, Reporter& reporter) {
             Ver1ManualJob job;
             job.template_path = examples + "/template_ver1.txt";
             job.sequential = false;
             job.mac_list = "0a1b2c0000d4\n0a1b2c0000e5\n";
             job.output = output;
             return run_ver1_manual(job, reporter);
         },
         {"ver1", "--template", examples + "/template_ver1.txt", "--mac-list", "-"},
         "0a1b2c0000d4\n0a1b2c0000e5\n"},
        {"Ver 2",
         [](const OutputOptions& output, Reporter& reporter) {
             Ver2Job job;
             job.template_path = examples + "/template_ver2.xml";
             job.csv_path = examples + "/settings_ver2.csv";
             job.output = output;
             return run_ver2(job, reporter);
         },
         {"ver2", "--template", examples + "/template_ver2.xml", "--csv",
          examples + "/settings_ver2.csv"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir by_engine;
        TempDir by_program;
        OutputOptions output;
        output.output_folder = by_engine.str();
        // Three of the cases pass no --header to the program. For them the program must arrive at
        // this same text by itself, or the files will differ.
        output.header = "Vantrel XML Provisioning Configuration";  // the window's start value
        RecordingReporter reporter;
        // ASSERT rather than EXPECT: if the engine did not complete, its folder is no standard to
        // measure the program by.
        ASSERT_EQ(c.engine(output, reporter), Outcome::completed);

        Launch launch{c.args, {}, c.input, {}, false};
        launch.args.insert(launch.args.end(), {"--output", by_program.str()});
        const Result result = run_vnxml(launch);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The number comes from what the engine reported as written, so the count in the program's
        // message is checked against the engine and not against a number typed in here.
        EXPECT_EQ(result.out, std::to_string(reporter.written.size()) +
                                  " device files written to " + by_program.str() + "\n");
        const auto expected = folder_contents(by_engine.path());
        // Two empty folders would compare as equal. This makes sure that there is something to
        // compare.
        EXPECT_GE(expected.size(), 2u);
        EXPECT_EQ(folder_contents(by_program.path()), expected);
    }
}

// --- encrypted copies ------------------------------------------------------------------

TEST_F(VnxmlTest, EncryptedRunIsVerifiedAndDecryptsBack) {
    // The second line must be ignored along with the CR LF: if either became part of the password,
    // the copies could not be decrypted with the plain password from the environment in the loop
    // below.
    write_bytes(dir / "pw.txt", password + "\r\nsecond line\n");
    struct Case {
        const char* name;
        std::vector<std::string> password_flags;
        std::map<std::string, std::string> env;
    } cases[] = {
        {"password from the environment", {}, {{"VNXML_PASSWORD", password}}},
        // The file wins over the environment; its line end is not part of the password.
        {"password from a file",
         {"--password-file", path("pw.txt")},
         {{"VNXML_PASSWORD", "other!Pw"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        std::vector<std::string> args = {"ver1",
                                         "--template",
                                         examples + "/template_ver1.txt",
                                         "--csv",
                                         examples + "/settings_ver1.csv",
                                         "--output",
                                         out.str(),
                                         "--encrypt",
                                         "--verify"};
        args.insert(args.end(), c.password_flags.begin(), c.password_flags.end());
        const Result run = run_vnxml(args, c.env);
        ASSERT_EQ(run.status, 0) << run.err;
        // The count is of device files alone. The run also makes three encrypted copies, which the
        // message leaves out.
        EXPECT_EQ(run.out, "3 device files written to " + out.str() + "\n");
        EXPECT_EQ(list_folder(out / "encrypted"),
                  (std::vector<std::string>{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml",
                                            "cfg0a1b2c000003.xml"}));

        for (const std::string& name : list_folder(out / "encrypted")) {
            SCOPED_TRACE(name);
            const std::string copy = (out / "encrypted" / name).string();
            const std::string device = read_bytes(out / name);
            // The password comes from the environment here and from the file in the run below, so
            // a copy made with one source is also opened with the other. The output is marked as
            // binary because the bytes must equal the device file's, including its line ends.
            const Result to_stdout =
                run_vnxml(Launch{{"decrypt", copy}, {{"VNXML_PASSWORD", password}}, {}, {}, true});
            EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
            EXPECT_EQ(to_stdout.out, device);
            const std::string restored = path("restored-" + name);
            const Result to_file =
                run_vnxml({"decrypt", copy, "-o", restored, "--password-file", path("pw.txt")});
            EXPECT_EQ(to_file.status, 0) << to_file.err;
            // With -o the decrypted text goes to the file, and a successful run says nothing on
            // either stream.
            EXPECT_EQ(to_file.out + to_file.err, "");
            EXPECT_EQ(read_bytes(restored), device);
        }
    }
}

bool have_openssl_program() {
    return std::system("openssl version >/dev/null 2>&1") == 0;
}

TEST_F(VnxmlTest, DecryptsWhatOpensslEncrypted) {
    if (!have_openssl_program()) GTEST_SKIP() << "no openssl program on PATH";
    write_bytes(dir / "pw.txt", password + "\n");
    // Lengths on both sides of a block, with CR LF line ends.
    for (const std::size_t size : {0u, 16u, 5000u}) {
        SCOPED_TRACE(size);
        std::string plain;
        // Repeats the four characters <, a, > and CR, with an LF in every twentieth place.
        // Positions 16 to 19 are therefore <, a, > and LF. A program that changed CRs or LFs while
        // decrypting would fail the comparison of bytes below.
        for (std::size_t i = 0; i < size; ++i) plain += i % 20 == 19 ? '\n' : "<a>\r"[i % 4];
        write_bytes(dir / "plain.xml", plain);
        // The cipher and the digest that turns the password into a key have to be the ones vnxml
        // uses, because the copy itself records neither. Both programs take the password from the
        // first line of the same file. Error output is discarded so that warnings from openssl do
        // not clutter the test log.
        const std::string command = "openssl enc -aes-256-cbc -md md5 -pass file:'" +
                                    path("pw.txt") + "' -in '" + path("plain.xml") + "' -out '" +
                                    path("copy.xml") + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Result result = run_vnxml({"decrypt", path("copy.xml"), "--password-file",
                                         path("pw.txt"), "-o", path("back.xml")});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_bytes(dir / "back.xml"), plain);
    }
}

// A device file and its copy made once by the Linux build and once by the Windows build, with
// the password in the fixtures' password.txt: either system decrypts both.
TEST_F(VnxmlTest, DecryptsCopiesMadeOnLinuxAndOnWindows) {
    // Absolute in the system's own form: under Wine a path that starts with "/" would read as
    // a Windows-style option.
    const std::string fixtures =
        path_to_utf8(fs::absolute(path_from_utf8(VN_FIXTURES "/encrypted")));
    for (const char* made_on : {"made-on-linux", "made-on-windows"}) {
        SCOPED_TRACE(made_on);
        const std::string folder = fixtures + "/" + made_on;
        const Result result =
            run_vnxml({"decrypt", folder + "/encrypted/cfg0a1b2c0000a1.xml", "--password-file",
                       fixtures + "/password.txt", "-o", path("back.xml")});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_bytes(dir / "back.xml"),
                  read_bytes(path_from_utf8(folder + "/cfg0a1b2c0000a1.xml")));
        // Both rounds write to the same name. Without the removal, a second run that wrote nothing
        // could be compared with the file of the first.
        fs::remove(dir / "back.xml");
    }
    // Each system wrote its own line ending, and otherwise the same bytes.
    const std::string linux_file =
        read_bytes(path_from_utf8(fixtures + "/made-on-linux/cfg0a1b2c0000a1.xml"));
    const std::string windows_file =
        read_bytes(path_from_utf8(fixtures + "/made-on-windows/cfg0a1b2c0000a1.xml"));
    EXPECT_EQ(linux_file.find('\r'), std::string::npos);
    // Converting the Linux file must give the Windows file exactly, so the two may differ in their
    // line ends and nowhere else.
    EXPECT_EQ(with_line_endings(linux_file, "\r\n"), windows_file);
}

TEST_F(VnxmlTest, WrongPasswordLeavesNothingBehind) {
    TempDir out;
    ASSERT_EQ(run_vnxml({"ver1", "--template", examples + "/template_ver1.txt", "--start-mac",
                         "0a1b2c000001", "--output", out.str(), "--encrypt"},
                        {{"VNXML_PASSWORD", password}})
                  .status,
              0);
    // The single device gives a single encrypted copy, which the attempts below all use.
    const std::string copy = (out / "encrypted" / "cfg0a1b2c000001.xml").string();
    // Only the padding tells a wrong password, and one wrong password in 256 happens to end
    // in valid padding under a given salt: the first of three that is refused is used.
    std::string wrong;
    Result to_file;
    // The chance that all three wrong passwords end in valid padding is about 1 in 256 x 256 x
    // 256, or 1 in 16.7 million, so the test practically does not fail by bad luck.
    for (const char* candidate : {"other!Pw", "other2!Pw", "other3!Pw"}) {
        to_file =
            run_vnxml({"decrypt", copy, "-o", path("x.xml")}, {{"VNXML_PASSWORD", candidate}});
        // Remembers the candidate that was refused, for the run to standard output at the end. The
        // salt is stored in the copy, so the same password gives the same result there and is
        // refused again.
        wrong = candidate;
        if (to_file.status != 0) break;
        fs::remove(dir / "x.xml");  // the rare garbage of a wrong password with valid padding
    }
    // A bad input like any other: status 1.
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(to_file.err,
              "Error: cannot decrypt '" + copy + "': wrong password, or not an encrypted copy\n");
    // Accepted garbage was removed in the loop, so a file found here would come from the refused
    // attempt itself.
    EXPECT_FALSE(fs::exists(dir / "x.xml"));
    const Result to_stdout = run_vnxml({"decrypt", copy}, {{"VNXML_PASSWORD", wrong}});
    EXPECT_EQ(to_stdout.status, 1);
    // The padding sits in the last block, so the program has to hold its output back until that
    // block has been checked. Printing block by block would fail here.
    EXPECT_EQ(to_stdout.out, "");  // no garbage before the failure
}

// --- exit statuses and messages ------------------------------------------------------------

TEST_F(VnxmlTest, ExitStatusAndMessageForEachFailureClass) {
    const std::string t1 = examples + "/template_ver1.txt";
    const std::string csv1 = examples + "/settings_ver1.csv";
    const std::string out = path("out");
    // The cases share this folder and it is not emptied between them. The Ver 2 row without a MAC
    // leaves one device file in it, so a case must not count on finding it empty.
    fs::create_directory(out);
    write_bytes(dir / "dup.txt", "P35 = 1\nP36 = 2\nP35 = 3\n");
    write_bytes(dir / "dashes.txt", "P35 = 1\n# use -- with care\n");
    // A lone byte E9 is an e with an acute accent in Latin-1, but in UTF-8 it announces a longer
    // sequence that the line end after it breaks off.
    write_bytes(dir / "latin1.csv", "mac,P3\n0a1b2c000001,caf\xE9\n");
    // Row 2 is good and row 3 has no MAC, so the run writes one device file and then stops. The
    // expected message counts exactly that one.
    write_bytes(dir / "nomac.csv", "mac,account.1.name\n0a1b2c000001,a\n,b\n");
    write_bytes(dir / "nomaccolumn.csv", "MAC,P3\n0a1b2c000001,a\n");
    fs::create_directory(dir / "blocked");
    // An ordinary file takes the name that the folder for encrypted copies needs.
    write_bytes(dir / "blocked" / "encrypted", "a file");
    // Serves twice: as a valid MAC list, and as a file given where an output folder is expected.
    write_bytes(dir / "list.txt", "0a1b2c000001\n");
    write_bytes(dir / "empty.txt", "");
    // The third line has 11 digits instead of 12. The two before it are good and end in CR LF,
    // which shows that the CR is not counted as a character.
    write_bytes(dir / "short.txt", "0a1b2c000001\r\n0a1b2c000002\r\n0a1b2c00003\r\n");
    write_bytes(dir / "gap.txt", "0a1b2c000001\n\n0a1b2c000002\n");
    // Closes the message of every usage error, status 2. The messages with status 1 and 3 end
    // without it, because there the flags were understood.
    const std::string hint = "Run 'vnxml --help' or 'vnxml COMMAND --help' for the flags.\n";
    const std::map<std::string, std::string> good_password = {{"VNXML_PASSWORD", password}};
    // Status 2 stands for a command line that is not understood, 1 for input that a check refuses,
    // and 3 for files or folders that cannot be opened, read or written. Where a command line has
    // more than one mistake, the expected text also fixes which of them is reported.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        std::string err;  // exact; empty: only the first line is compared with `first`
        std::string first;
        // Has a default so that the many cases without standard input can end at the field before
        // it.
        std::string input = "";  // standard input
    } cases[] = {
        // usage errors
        {"no command", {}, {}, 2, "Error: A subcommand is required\n" + hint, ""},
        {"no devices",
         {"ver1", "--template", t1, "--output", out},
         {},
         2,
         "Error: give the devices with --csv FILE, --start-mac MAC or --mac-list FILE\n" + hint,
         ""},
        {"two modes",
         {"ver1", "--template", t1, "--csv", csv1, "--start-mac", "0a1b2c000001", "--output", out},
         {},
         2,
         "Error: --csv excludes --start-mac\n" + hint,
         ""},
        {"SIP IDs with a CSV file",
         {"ver1", "--template", t1, "--csv", csv1, "--start-sip-id", "1", "--output", out},
         {},
         2,
         "Error: --csv excludes --start-sip-id\n" + hint,
         ""},
        {"units without a starting MAC",
         {"ver1", "--template", t1, "--csv", csv1, "--units", "3", "--output", out},
         {},
         2,
         "Error: --units requires --start-mac\n" + hint,
         ""},
        {"no output folder",
         {"ver2", "--template", "t.xml", "--csv", csv1},
         {},
         2,
         "Error: --output is required\n" + hint,
         ""},
        {"password on the command line",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--encrypt", "--password",
          password},
         {},
         2,
         "Error: the password is never taken as an argument (other users can read those): set "
         "VNXML_PASSWORD, give --password-file FILE, or type it when asked\n" +
             hint,
         ""},
        {"no password source",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--encrypt"},
         {},
         2,
         "Error: no password: set the environment variable VNXML_PASSWORD, give --password-file "
         "FILE, or run vnxml at a terminal to type it\n" +
             hint,
         ""},
        {"verify without encrypt",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--verify"},
         {},
         2,
         "Error: --verify requires --encrypt\n" + hint,
         ""},
        {"template kind unknown",
         {"check", "--template", "t.cfg"},
         {},
         2,
         "Error: cannot tell the template kind from the name 't.cfg': give --ver1 (TXT "
         "template) or --ver2 (XML template)\n" +
             hint,
         ""},
        {"output folder named empty",
         {"ver1", "--template", t1, "--csv", csv1, "--output", ""},
         {},
         2,
         "Error: --output needs the name of a folder\n" + hint,
         ""},
        // unknown names come first, with the nearest known one
        {"misspelt option, before the required flag it stands for",
         {"ver1", "--template", t1, "--csv", csv1, "--ouput", out},
         {},
         2,
         "Error: unknown option --ouput; did you mean --output?\n" + hint,
         ""},
        {"misspelt option with its value after =",
         {"ver2", "--tempalte=t.xml", "--csv", csv1, "--output", out},
         {},
         2,
         "Error: unknown option --tempalte; did you mean --template?\n" + hint,
         ""},
        {"every unknown option, each on its line",
         {"ver1", "--template", t1, "--start-mac", "0a1b2c000001", "--start-sipid", "1",
          "--sip-prefix", "ext", "--colour", "--output", out},
         {},
         2,
         "Error: unknown option --start-sipid; did you mean --start-sip-id?\n"
         "unknown option --sip-prefix; did you mean --sip-id-prefix?\n"
         "unknown option --colour\n" +
             hint,
         ""},
        {"the start of several flags",
         {"ver1", "--template", t1, "--start", "0a1b2c000001", "--output", out},
         {},
         2,
         "Error: unknown option --start; did you mean --start-mac, --start-sip-id or "
         "--start-auth-id?\n" +
             hint,
         ""},
        {"a flag of another command",
         {"ver2", "--template", "t.xml", "--start-mac", "0a1b2c000001", "--output", out},
         {},
         2,
         "Error: unknown option --start-mac for ver2; it is a flag of ver1\n" + hint,
         ""},
        {"unknown short option: its glued value is not shown",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "-p" + password},
         {},
         2,
         "Error: unknown option -p\n" + hint,
         ""},
        {"misspelt password flag: its value is not shown",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--encrypt", "--pasword",
          password},
         {},
         2,
         "Error: unknown option --pasword\n" + hint,
         ""},
        {"a bare argument is named by position only",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--encrypt", password},
         {},
         2,
         "Error: unexpected argument 9, after --encrypt (not shown, in case it is a password); a "
         "flag takes its value as --flag VALUE\n" +
             hint,
         ""},
        {"misspelt command",
         {"chek", "--template", t1},
         {},
         2,
         "Error: unknown command chek; did you mean check?\nThe commands: ver1, ver2, check, "
         "decrypt\n" +
             hint,
         ""},
        {"command near two others",
         {"ver3", "--template", t1},
         {},
         2,
         "Error: unknown command ver3; did you mean ver1 or ver2?\nThe commands: ver1, ver2, "
         "check, decrypt\n" +
             hint,
         ""},
        {"command near none",
         {"generate"},
         {},
         2,
         "Error: unknown command generate\nThe commands: ver1, ver2, check, decrypt\n" + hint,
         ""},
        {"password after = on the command line",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--encrypt",
          "--password=" + password},
         {},
         2,
         "Error: the password is never taken as an argument (other users can read those): set "
         "VNXML_PASSWORD, give --password-file FILE, or type it when asked\n" +
             hint,
         ""},
        // a check failed
        // a check failed: the rules whose window texts name the window's fields, in flags
        {"invalid starting MAC",
         {"ver1", "--template", t1, "--start-mac", "0a1b2c00001", "--output", out},
         {},
         1,
         "Error: --start-mac must be 12 hexadecimal digits\n",
         ""},
        {"a header an XML comment cannot hold",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--header", "a -- b"},
         {},
         1,
         "Error: The XML header holds \"--\", which an XML comment cannot hold.\n",
         ""},
        {"a template comment an XML comment cannot hold",
         {"ver1", "--template", path("dashes.txt"), "--start-mac", "0a1b2c000001", "--output", out},
         {},
         1,
         "Error: Line 2 of the configuration template: the comment holds \"--\", which an XML "
         "comment cannot hold.\n",
         ""},
        {"units out of range",
         {"ver1", "--template", t1, "--start-mac", "0a1b2c000001", "--units", "100000", "--output",
          out},
         {},
         1,
         "Error: --units must be 1 to 99999\n",
         ""},
        {"units not a number",
         {"ver1", "--template", t1, "--start-mac", "0a1b2c000001", "--units", "ten", "--output",
          out},
         {},
         1,
         "Error: --units must be 1 to 99999\n",
         ""},
        {"starting SIP ID with letters",
         {"ver1", "--template", t1, "--start-mac", "0a1b2c000001", "--start-sip-id", "ext1000",
          "--output", out},
         {},
         1,
         "Error: --start-sip-id must be digits; put letters in --sip-id-prefix\n",
         ""},
        {"starting authenticate ID with letters",
         {"ver1", "--template", t1, "--mac-list", path("list.txt"), "--start-auth-id", "a1",
          "--output", out},
         {},
         1,
         "Error: --start-auth-id must be digits; put letters in --auth-id-prefix\n",
         ""},
        {"prefix without starting ID",
         {"ver1", "--template", t1, "--start-mac", "0a1b2c000001", "--sip-id-prefix", " ",
          "--output", out},
         {},
         1,
         "Error: --sip-id-prefix needs --start-sip-id, the number the SIP user IDs count up "
         "from\n",
         ""},
        {"authenticate prefix without starting ID",
         {"ver1", "--template", t1, "--start-mac", "0a1b2c000001", "--auth-id-prefix", "a",
          "--start-sip-id", "1", "--output", out},
         {},
         1,
         "Error: --auth-id-prefix needs --start-auth-id, the number the authenticate IDs count "
         "up from\n",
         ""},
        {"empty MAC list",
         {"ver1", "--template", t1, "--mac-list", path("empty.txt"), "--output", out},
         {},
         1,
         "Error: the MAC list of --mac-list is empty: give one MAC of 12 hexadecimal digits per "
         "line\n",
         ""},
        {"MAC list line too short",
         {"ver1", "--template", t1, "--mac-list", path("short.txt"), "--output", out},
         {},
         1,
         "Error: --mac-list line 3: \"0a1b2c00003\" is not 12 hexadecimal digits\n",
         ""},
        {"MAC list with an empty line",
         {"ver1", "--template", t1, "--mac-list", path("gap.txt"), "--output", out},
         {},
         1,
         "Error: --mac-list line 2 is empty: give one MAC of 12 hexadecimal digits per line\n",
         ""},
        {"MAC list with a MAC twice",
         {"ver1", "--template", t1, "--mac-list", "-", "--output", out},
         {},
         1,
         "Error: --mac-list line 3: 0a1b2c000001 is listed twice (letter case aside); give each "
         "MAC once\n",
         "",
         "0a1b2c000001\n0a1b2c000002\n 0a1b2c000001\n"},
        {"Ver 1 CSV settings file named empty",
         {"ver1", "--template", t1, "--csv", "", "--output", out},
         {},
         1,
         "Error: --csv needs the name of a CSV settings file\n",
         ""},
        {"Ver 2 CSV settings file named empty",
         {"ver2", "--template", examples + "/template_ver2.xml", "--csv", "", "--output", out},
         {},
         1,
         "Error: --csv needs the name of a CSV settings file\n",
         ""},
        {"empty password",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--encrypt"},
         {{"VNXML_PASSWORD", ""}},
         1,
         "Error: the password is empty; --encrypt needs 1 to 40 ASCII characters from 33 to "
         "126\n",
         ""},
        {"password of spaces",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--encrypt"},
         {{"VNXML_PASSWORD", "   "}},
         1,
         "Error: the password is only white space; --encrypt needs 1 to 40 ASCII characters from "
         "33 to 126\n",
         ""},
        {"password with a space",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--encrypt"},
         {{"VNXML_PASSWORD", "has space"}},
         1,
         "Error: the password holds a space or a character outside ASCII 33 to 126; --encrypt "
         "needs 1 to 40 ASCII characters from 33 to 126\n",
         ""},
        {"password too long",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--encrypt"},
         {{"VNXML_PASSWORD", std::string(41, 'k')}},
         1,
         "Error: the password is longer than 40 characters; --encrypt needs 1 to 40 ASCII "
         "characters from 33 to 126\n",
         ""},
        {"not an encrypted copy",
         {"decrypt", t1},
         good_password,
         1,
         "Error: cannot decrypt " + quoted(path_from_utf8(t1)) +
             ": not an encrypted copy (it does not begin with \"Salted__\")\n",
         ""},
        {"duplicate P values: the report whole, then the error",
         {"ver1", "--template", path("dup.txt"), "--csv", csv1, "--output", out},
         {},
         1,
         "Error: Found duplicate P values\n"
         "Found duplicate P values in the configuration template:\n\n"
         "  P35 appears in lines 1, 3\n\n"
         "Please check the configuration template and remove duplicate P value definitions.\n"
         "Error: The configuration template contains duplicate P value definitions, please "
         "check and fix it.\n",
         ""},
        {"Ver 2 row without MAC",
         {"ver2", "--template", examples + "/template_ver2.xml", "--csv", path("nomac.csv"),
          "--output", out, "--quiet"},
         {},
         1,
         "Error: Row 3 in CSV file has no MAC address. Please add a MAC address for it and "
         "retry.\n1 device file was written before the run stopped, each of them complete.\n",
         ""},
        {"Ver 1 CSV settings file without a column mac",
         {"ver1", "--template", t1, "--csv", path("nomaccolumn.csv"), "--output", out},
         {},
         1,
         "Error: the CSV settings file '" + path("nomaccolumn.csv") +
             "' has no column \"mac\", so row 2 has no MAC address\n",
         ""},
        {"Ver 2 header that no XML comment can hold",
         {"ver2", "--template", examples + "/template_ver2.xml", "--csv",
          examples + "/settings_ver2.csv", "--output", out, "--header", "a -- b"},
         {},
         1,
         "Error: the XML header cannot contain \"--\": an XML comment cannot hold two hyphens in "
         "a row\n",
         ""},
        // unexpected failures
        {"missing template",
         {"ver1", "--template", path("none.txt"), "--csv", csv1, "--output", out},
         {},
         3,
         "Error: cannot open '" + path("none.txt") + "': No such file or directory\n",
         ""},
        {"CSV settings file not in UTF-8",
         {"ver1", "--template", t1, "--csv", path("latin1.csv"), "--output", out},
         {},
         3,
         "Error: the CSV settings file '" + path("latin1.csv") +
             "' is not valid UTF-8 (line 2); save it as \"CSV UTF-8\" (the "
             "plain \"CSV\" of spreadsheet programs on Windows is written in the Windows code "
             "page)\n",
         ""},
        {"a file in the way of the encrypted folder",
         {"ver1", "--template", t1, "--csv", csv1, "--output", path("blocked"), "--encrypt"},
         good_password,
         3,
         "Error: cannot write the encrypted copy: " +
             quoted(path_from_utf8(path("blocked") + "/encrypted")) + " is a file, not a folder\n",
         ""},
        {"output folder that is a file",
         {"ver1", "--template", t1, "--csv", csv1, "--output", path("list.txt")},
         {},
         3,
         "Error: the output folder '" + path("list.txt") + "' is a file, not a folder\n",
         ""},
        {"output folder below a file",
         {"ver1", "--template", t1, "--csv", csv1, "--output", path("list.txt") + "/out"},
         {},
         3,
         "Error: cannot create the output folder " +
             quoted(path_from_utf8(path("list.txt") + "/out")) + ": Not a directory\n",
         ""},
        {"missing copy",
         {"decrypt", path("none.xml")},
         good_password,
         3,
         "Error: cannot open '" + path("none.xml") + "': No such file or directory\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = run_vnxml(Launch{c.args, c.env, c.input, {}});
        EXPECT_EQ(result.status, c.status);
        // A case that leaves err empty needs a text in first, since an empty one matches the start
        // of whatever was printed.
        if (c.err.empty())
            EXPECT_EQ(result.err.rfind(c.first, 0), 0u) << result.err;
        else
            EXPECT_EQ(result.err, c.err);
        // Messages of a failed run belong on standard error. A script that reads standard output
        // must not take them for results.
        if (c.status != 0) {
            EXPECT_EQ(result.out, "");
        }
    }
}

TEST_F(VnxmlTest, MakesTheOutputFolderWithItsParents) {
    const std::string t1 = examples + "/template_ver1.txt";
    // None of the three folders exists yet, so the program has to create the parents as well.
    const std::string out = path("a/b/c");
    const Result made = run_vnxml({"ver1", "--template", t1, "--start-mac", "0a1b2c000001",
                                   "--units", "2", "--output", out + "/"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out,
              "2 device files written to " + path_to_utf8(path_from_utf8(out + "/")) + "\n");
    EXPECT_EQ(list_folder(out),
              (std::vector<std::string>{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml"}));

    // A run that stops at a check removes the folders it made, and only those.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
    } stopped[] = {
        {"a check of the inputs",
         {"ver1", "--template", t1, "--start-mac", "0a1b2c000001", "--units", "0"},
         1},
        {"a template that cannot be read",
         {"ver1", "--template", path("none.txt"), "--csv", t1},
         3},
    };
    for (const auto& c : stopped) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", path("a/new/deeper")});
        const Result result = run_vnxml(args);
        EXPECT_EQ(result.status, c.status) << result.err;
        // The run had to make both new and deeper, and both must be gone. Folder b was there
        // before the run and has to stay.
        EXPECT_EQ(list_folder(dir / "a"), std::vector<std::string>{"b"});
    }
}

TEST_F(VnxmlTest, CtrlCStopsAfterACompleteDevice) {
#ifdef _WIN32
    GTEST_SKIP() << "Ctrl-C reaches a Windows program through its console, and a program run "
                    "with its output in pipes has none to send it through";
#else
    TempDir out;
    // 99999 is the largest number of units accepted. It keeps the run busy long enough for the
    // signal to arrive in the middle of it.
    Launch launch{{"ver1", "--template", examples + "/template_ver1.txt", "--start-mac",
                   "0a1b2c000001", "--units", "99999", "--output", out.str()},
                  {},
                  {},
                  {},
                  false};
    launch.while_running = [&](pid_t pid) {
        // Once the first device file is there (or the program has ended), interrupt.
        siginfo_t info{};
        // Waiting for the first entry in the folder shows that the program is past its start-up.
        // Interrupting after a fixed time instead could hit it before it handles the signal.
        while (fs::is_empty(out.path())) {
            // When the child has not ended, waitid with WNOHANG also returns 0 and leaves si_pid
            // at 0. Clearing the field each time keeps the two outcomes apart.
            info.si_pid = 0;
            // Ends the wait if the program stops without writing a file; otherwise this loop would
            // run forever. WNOWAIT leaves the exit status uncollected, so waitpid in run_vnxml can
            // still fetch it, and until then the process number cannot pass to another process
            // that the signal below would hit.
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                break;
            usleep(1000);
        }
        kill(pid, SIGINT);
    };
    const Result result = run_vnxml(launch);
    // run_vnxml would also report 130 for a program simply killed by SIGINT, 128 + 2. It takes the
    // message checked below to show that the program handled the signal and stopped by itself.
    EXPECT_EQ(result.status, 130);
    const std::vector<std::string> files = list_folder(out.path());
    EXPECT_GE(files.size(), 1u);
    // Fewer files than units shows that the run was cut short and did not just finish before the
    // signal came.
    EXPECT_LT(files.size(), 99999u);
    EXPECT_EQ(result.err, "The run was cancelled: " + std::to_string(files.size()) +
                              " device files were written before it stopped, each of them "
                              "complete.\n");
    // No temporary file left, no file cut short.
    for (const std::string& name : files) {
        ASSERT_EQ(name.rfind("cfg", 0), 0u) << name;
        ASSERT_EQ(name.substr(name.size() - 4), ".xml") << name;
        const std::string bytes = read_bytes(out / name);
        // Guards the next line: on a shorter file the subtraction would wrap around and substr
        // would throw instead of reporting the file by name.
        ASSERT_GE(bytes.size(), 16u) << name;
        // The closing tag has 15 characters and the line end is the sixteenth. A device file that
        // ends with them was written to its end.
        EXPECT_EQ(bytes.substr(bytes.size() - 16), "</vn_provision>\n") << name;
    }
#endif
}

TEST_F(VnxmlTest, QuietSuccessPrintsNothing) {
    const Result result =
        run_vnxml({"ver1", "--template", examples + "/template_ver1.txt", "--csv",
                   examples + "/settings_ver1.csv", "--output", dir.str(), "--quiet"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(list_folder(dir.path()).size(), 3u);
}

// --- check -----------------------------------------------------------------------------------

TEST_F(VnxmlTest, CheckListsEveryProblemOfOneCsvInOneRun) {
    const std::string t1 = examples + "/template_ver1.txt";
    // A byte-order mark before "mac" is dropped, as for a run.
    write_bytes(dir / "many.csv",
                "\xEF\xBB\xBFmac,P35\n"
                "0a1b2c000001,1\n"
                ",2\n"
                "0A1B2C000001,3\n"
                "0a1b\\2c000004,4\n"
                "a1b2c000005,5\n");
    const Result many = run_vnxml({"check", "--template", t1, "--csv", path("many.csv")});
    EXPECT_EQ(many.status, 1);
    // The findings of check are its result and go to standard output, whereas a run reports its
    // errors on standard error.
    EXPECT_EQ(many.err, "");
    // Rows are counted with the header as row 1, so the five devices are rows 2 to 6. Row 4
    // repeats the MAC of row 2 in capitals and counts as the same because both give the same file
    // name. Rows 3, 4 and 5 are problems and row 6 is a note, which makes 3 and 1 in the last
    // line.
    EXPECT_EQ(many.out,
              "Error: row 3: the MAC is empty; every device needs its MAC address\n"
              "Error: row 4: MAC \"0A1B2C000001\" writes the same device file "
              "cfg0a1b2c000001.xml as row 2; the later row would replace the earlier row's "
              "file\n"
              "Error: row 5: The MAC address \"0a1b\\2c000004\" cannot name a device file: it "
              "holds a slash, a backslash or a NUL character.\n"
              "Note: row 6: MAC \"a1b2c000005\" has 11 characters, not 12; a spreadsheet may "
              "have dropped a leading zero — format the column as text\n"
              "3 problems, 1 note in 5 rows\n");

    // --quiet keeps the problems only.
    const Result quiet =
        run_vnxml({"check", "--template", t1, "--csv", path("many.csv"), "--quiet"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out.find("Note:"), std::string::npos);
    EXPECT_NE(quiet.out.find("Error: row 3: the MAC is empty"), std::string::npos);

    // The semicolon has to be recognised as the separator. Read with commas, the header would be
    // one column named \"mac;P35\" and the missing column mac would be a problem.
    write_bytes(dir / "semicolons.csv", "mac;P35\n0a1b2c000001;1\n");
    const Result semicolons =
        run_vnxml({"check", "--template", t1, "--csv", path("semicolons.csv")});
    EXPECT_EQ(semicolons.status, 0);
    EXPECT_EQ(semicolons.out, "0 problems, 0 notes in 1 row\n");
}

TEST_F(VnxmlTest, CheckNamesTheTemplateLineAndTheHeaderThatACommentCannotHold) {
    write_bytes(dir / "dashes.txt", "P35 = 1\n# use -- with care\n# floor 2-\n");
    const Result result =
        run_vnxml({"check", "--template", path("dashes.txt"), "--header", "a -- b"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "Error: template line 2: the comment holds \"--\", which an XML comment cannot "
              "hold\n"
              "Error: the XML header holds \"--\", which an XML comment cannot hold\n"
              "2 problems, 0 notes\n");
}

TEST_F(VnxmlTest, CheckWithNotesOnlyPassesAndWritesNothing) {
    fs::create_directory(dir / "out");
    write_bytes(dir / "out" / "cfg0a1b2c000002.xml", "old");
    // Many rows of one note kind: the first ten are shown, the rest counted.
    std::string csv = "mac,account.1.name,extra\n";
    // Makes the MACs a1b2c000011 to a1b2c000022, each with 11 characters. Device i stands in row i
    // + 1, so the tenth and last one shown is a1b2c000020 in row 11, and rows 12 and 13 are merely
    // counted.
    for (int i = 1; i <= 12; ++i) csv += "a1b2c0000" + std::to_string(10 + i) + ",x,y\n";
    csv += "0a1b2c000002,x,y\n";
    write_bytes(dir / "notes.csv", csv);
    const Result result = run_vnxml({"check", "--template", examples + "/template_ver2.xml",
                                     "--csv", path("notes.csv"), "--output", path("out")});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("Note: column \"extra\" is not in the template; it will be "
                              "appended to every device file\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("Note: row 11: MAC \"a1b2c000020\" has 11 characters"),
              std::string::npos);
    EXPECT_EQ(result.out.find("row 12: MAC"), std::string::npos);
    EXPECT_NE(result.out.find("Note: 2 more notes about MACs that are not 12 hexadecimal digits "
                              "are not shown\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("Note: row 14: cfg0a1b2c000002.xml already exists in the output "
                              "folder and will be replaced\n"),
              std::string::npos);
    // The total includes the notes that are not shown: 12 about MACs, one about the column extra
    // and one about the file to be replaced make 14. The 13 rows are those twelve and the valid
    // MAC in row 14.
    EXPECT_NE(result.out.find("0 problems, 14 notes in 13 rows\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(list_folder(dir / "out"), std::vector<std::string>{"cfg0a1b2c000002.xml"});
    // The old text must still be there: check announces that the file will be replaced, but leaves
    // that to the run.
    EXPECT_EQ(read_bytes(dir / "out" / "cfg0a1b2c000002.xml"), "old");
}

// --- input mistakes: the check and the run agree ------------------------------------------

// One small input with an ordinary mistake: `vnxml check` on it, then the run.
struct MistakeCase {
    // Also the text by which docs/bad-input.md lists the case. A new or changed name needs the
    // same change there, or the test of that table fails.
    const char* name;
    bool ver2 = false;
    std::string template_text;  // empty: the example template of the version
    std::string csv;            // empty: the run takes the MAC list below
    std::string mac_list;
    // Decides both expectations: when it is set, check and the run must each exit with 1,
    // otherwise each with 0.
    bool check_problem = false;   // check exits 1 and the run must stop
    // Stays empty for the MAC list case, which has no CSV file and for which check is not run.
    std::string check_says;       // in the check's output
    std::string run_says;         // in the run's standard error ("" for a clean run)
    // Not zero for several stopped runs, because device files are written row by row and those
    // before the bad row stay. Copies in the folder \"encrypted\" are not counted.
    std::size_t files = 0;        // device files on disk afterwards
    bool earlier_copies = false;  // an earlier encrypted run left copies in the folder
};

const std::string mistake_template_ver1 = "# phones\nP35 = 1000\nP36 = 1000\nP3 = office\n";
const std::string mistake_template_ver2 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vn_provision version=\"1\">\n"
    "  <config version=\"2\">\n    <item name=\"alias_a\">5</item>\n  </config>\n"
    "</vn_provision>\n";
// Both versions must give this same text. It quotes the MAC as row 4 spells it, in capitals, but
// names the file in lower case.
const std::string duplicate_row_message =
    "Rows 2 and 4 in CSV file have the same MAC address \"000B82100001\", so both would write "
    "cfg000b82100001.xml. Please correct one of them and retry.";

// Built by a function that is called on the spot, before the tests start. It uses the templates
// and the message above, so those have to stay in front of it in the file.
const std::vector<MistakeCase> mistake_cases = [] {
    std::vector<MistakeCase> cases;
    // The values are matched to the fields of MistakeCase by position, and fields left out at the
    // end take their defaults. Mostly this concerns earlier_copies, which one case sets.
    auto add = [&](MistakeCase c) { cases.push_back(std::move(c)); };
    add({"clean Ver 1 rows", false, "", "mac,P35\n000b82100001,1\n000b82100002,2\n", "", false,
         "0 problems", "", 2});
    // The two last lines hold a comma and nothing else. They must be skipped, not reported as rows
    // without a MAC, so the check counts 2 rows.
    add({"rows of only commas at the end, Ver 1", false, "",
         "mac,P35\r\n000b82100001,1\r\n000b82100002,2\r\n,\r\n,\r\n", "", false, "in 2 rows", "",
         2});
    add({"rows of only commas at the end, Ver 2", true, "",
         "mac,alias_a\r\n000b82100001,1\r\n000b82100002,2\r\n,\r\n,\r\n", "", false, "in 2 rows",
         "", 2});
    // The comma at the end makes a third column without a name. That is accepted as long as the
    // column is empty in each row; the next case puts text in it.
    add({"a trailing comma on every line", false, "",
         "mac,P35,\n000b82100001,1,\n000b82100002,2,\n", "", false, "0 problems", "", 2});
    add({"text under a column without a name", false, "",
         "mac,P35,\n000b82100001,1,\n000b82100002,2,x\n", "", true,
         "row 3: column 3 has no name but holds \"x\"",
         "Column 3 of the CSV settings file has no name, but row 3 holds text in it.", 1});
    // Rows 2 and 3 are written before row 4 turns out to repeat the MAC of row 2, so two files
    // remain. The first file must not be overwritten by the later row.
    add({"the same MAC twice in other case, Ver 1", false, "",
         "mac,P35\n000b82100001,1\n000b82100002,2\n000B82100001,3\n", "", true,
         "row 4: MAC \"000B82100001\" writes the same device file", duplicate_row_message, 2});
    add({"the same MAC twice in other case, Ver 2", true, "",
         "mac,alias_a\n000b82100001,1\n000b82100002,2\n000B82100001,3\n", "", true,
         "row 4: MAC \"000B82100001\" writes the same device file", duplicate_row_message, 2});
    add({"a row without a MAC, Ver 1", false, "", "mac,P35\n000b82100001,1\n,2\n", "", true,
         "row 3: the MAC is empty",
         "Row 3 in CSV file has no MAC address. Please add a MAC address for it and retry.", 1});
    add({"a MAC with a slash", false, "", "mac,P35\n000b82100001,1\nab/cd,2\n", "", true,
         "row 3: The MAC address \"ab/cd\" cannot name a device file",
         "The MAC address \"ab/cd\" cannot name a device file", 1});
    // Column names are compared with their letter case, so \"MAC\" is not the column mac. The
    // first device already lacks its address and no file is written.
    add({"no column mac", true, "", "MAC,alias_a\n000b82100001,1\n", "", true,
         "no column named exactly \"mac\"", "Row 2 in CSV file has no MAC address.", 0});
    // The version is given as ver1 while the template is XML, so the content of the template has
    // to give the mistake away, before any file is written.
    add({"an XML template given to Ver 1", false, mistake_template_ver2,
         "mac,alias_a\n000b82100001,1\n", "", true, "looks like an XML document",
         "The configuration template looks like an XML document, not a TXT template", 0});
    add({"the same MAC twice in other case in the MAC list", false, "", "",
         "000b82100001\n000B82100001\n", true, "",
         "--mac-list line 2: 000B82100001 is listed twice (letter case aside); give each MAC "
         "once",
         0});
    add({"a run without encryption into a folder with earlier copies", false, "",
         "mac,P35\n000b82100001,1\n000b82100002,2\n", "", false,
         "2 encrypted copies in the folder \"encrypted\" are older than their device files",
         "Warning: 2 encrypted copies in the folder \"encrypted\" are older than their device "
         "files and hold earlier settings: encrypt again, or delete them.",
         2, true});
    return cases;
}();

// Every problem the check finds stops the run, every clean check lets the run complete, and
// every count the run prints is the number of device files on disk.
TEST_F(VnxmlTest, InputMistakesCheckAndRunAgree) {
    for (const MistakeCase& c : mistake_cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        const std::string out = (work / "out").string();
        fs::create_directory(out);
        const std::string template_path =
            (work / (c.ver2 || c.template_text == mistake_template_ver2 ? "t.xml" : "t.txt"))
                .string();
        write_bytes(template_path, !c.template_text.empty() ? c.template_text
                                   : c.ver2                 ? mistake_template_ver2
                                                            : mistake_template_ver1);
        const std::string csv = (work / "s.csv").string();
        // Written even when the case has no CSV text, but then its name is not passed on and the
        // run takes the MAC list instead.
        write_bytes(csv, c.csv);
        write_bytes(work / "macs.txt", c.mac_list);
        const std::string version = c.ver2 ? "ver2" : "ver1";
        std::vector<std::string> input = {"--template", template_path};
        if (!c.csv.empty()) input.insert(input.end(), {"--csv", csv});

        if (c.earlier_copies) {
            // An encrypted run a minute ago; its device files rewritten since, without copies.
            std::vector<std::string> args = {version, "--output", out, "--encrypt"};
            args.insert(args.end(), input.begin(), input.end());
            ASSERT_EQ(run_vnxml(args, {{"VNXML_PASSWORD", password}}).status, 0);
            // Sets the time of the copies back by a minute. Copies and device files come from the
            // same run and their times could be too close to tell which is older.
            for (const auto& entry : fs::directory_iterator(work / "out" / "encrypted"))
                fs::last_write_time(entry.path(),
                                    entry.last_write_time() - std::chrono::minutes(1));
        }

        // The check comes before the run and sees the folder as the user would: empty, or with the
        // files of the earlier encrypted run.
        if (!c.csv.empty()) {
            std::vector<std::string> args = {"check", c.ver2 ? "--ver2" : "--ver1", "--output",
                                             out};
            args.insert(args.end(), input.begin(), input.end());
            const Result check = run_vnxml(args);
            EXPECT_EQ(check.status, c.check_problem ? 1 : 0) << check.out << check.err;
            EXPECT_NE(check.out.find(c.check_says), std::string::npos) << check.out;
        }

        std::vector<std::string> args = {version, "--output", out};
        args.insert(args.end(), input.begin(), input.end());
        if (c.csv.empty()) args.insert(args.end(), {"--mac-list", (work / "macs.txt").string()});
        const Result run = run_vnxml(args);
        std::size_t on_disk = 0;
        for (const std::string& name : list_folder(out))
            if (name.rfind("cfg", 0) == 0) ++on_disk;
        // Counted on disk and not taken from the program's message, so that the messages checked
        // below are held against what is really there.
        EXPECT_EQ(on_disk, c.files);
        if (c.check_problem) {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("Error: " + c.run_says), std::string::npos) << run.err;
            const std::string count_line =
                c.files == 0 ? ""
                : c.files == 1
                    ? "1 device file was written before the run stopped, each of them complete.\n"
                    : std::to_string(c.files) +
                          " device files were written before the run stopped, each of them "
                          "complete.\n";
            // A run that stopped before its first file must not mention written files at all, and
            // one that wrote some must. The exact wording, with its singular for one file, is
            // compared after this.
            EXPECT_EQ(run.err.find("written before the run stopped") != std::string::npos,
                      c.files > 0)
                << run.err;
            if (c.files > 0) {
                EXPECT_NE(run.err.find(count_line), std::string::npos) << run.err;
            }
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            // The cases that succeed each have two devices, so the plural fits them.
            EXPECT_EQ(run.out, std::to_string(on_disk) + " device files written to " + out + "\n");
            EXPECT_NE(run.err.find(c.run_says), std::string::npos) << run.err;
        }
    }
}

TEST(InputMistake, EveryCaseHasARowInTheBadInputTable) {
    std::vector<std::string> cases;
    for (const MistakeCase& c : mistake_cases)
        cases.push_back(std::string("VnxmlTest.InputMistakesCheckAndRunAgree: ") + c.name);
    std::sort(cases.begin(), cases.end());
    // Both lists are sorted and keep repeats, so a case without a row, a row without a case and a
    // row given twice each make them differ. The rows are taken for the whole suite VnxmlTest: a
    // row that names another test of this suite would fail here too.
    EXPECT_EQ(test::documented_cases({"VnxmlTest"}), cases);
}

TEST_F(VnxmlTest, HelpDocumentsEveryCommandWithAnExample) {
    // The empty entry stands for the program's own help, asked for without a command.
    for (const char* command : {"", "ver1", "ver2", "check", "decrypt"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args;
        if (*command) args.push_back(command);
        args.push_back("--help");
        const Result result = run_vnxml(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.out.find("Example"), std::string::npos) << result.out;
    }
}

}  // namespace
}  // namespace vn
