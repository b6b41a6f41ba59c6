// What every vnxml command shares: usage, flags, passwords, exit statuses, output, Ctrl-C, help.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/files.h"
#include "test_util.h"
#include "vnxml_fixture.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::examples;
using test::Launch;
using test::list_folder;
using test::password;
using test::read_bytes;
using test::Result;
using test::run_vnxml;
using test::TempDir;
using test::VnxmlTest;
using test::write_bytes;

TEST_F(VnxmlTest, ExitStatusAndMessageForEachFailureClass) {
    const std::string t1 = examples + "/template_ver1.txt";
    const std::string csv1 = examples + "/settings_ver1.csv";
    const std::string out = path("out");
    fs::create_directory(out);
    write_bytes(dir / "dup.txt", "P35 = 1\nP36 = 2\nP35 = 3\n");
    write_bytes(dir / "dashes.txt", "P35 = 1\n# use -- with care\n");
    write_bytes(dir / "latin1.csv", "mac,P3\n0a1b2c000001,caf\xE9\n");
    write_bytes(dir / "nomac.csv", "mac,account.1.name\n0a1b2c000001,a\n,b\n");
    write_bytes(dir / "nomaccolumn.csv", "MAC,P3\n0a1b2c000001,a\n");
    fs::create_directory(dir / "blocked");
    write_bytes(dir / "blocked" / "encrypted", "a file");
    write_bytes(dir / "list.txt", "0a1b2c000001\n");
    write_bytes(dir / "empty.txt", "");
    write_bytes(dir / "short.txt", "0a1b2c000001\r\n0a1b2c000002\r\n0a1b2c00003\r\n");
    write_bytes(dir / "gap.txt", "0a1b2c000001\n\n0a1b2c000002\n");
    const std::string hint = "Run 'vnxml --help' or 'vnxml COMMAND --help' for the flags.\n";
    const std::map<std::string, std::string> good_password = {{"VNXML_PASSWORD", password}};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        std::string err;  // exact; empty: only the first line is compared with `first`
        std::string first;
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
        {"a SIP user ID prefix XML cannot hold",
         {"ver1", "--template", t1, "--start-mac", "0a1b2c000001", "--sip-id-prefix", "ext\x01",
          "--start-sip-id", "1", "--output", out},
         {},
         1,
         "Error: --sip-id-prefix holds the character U+0001, which XML does not allow\n",
         ""},
        {"a header an XML comment cannot hold",
         {"ver1", "--template", t1, "--csv", csv1, "--output", out, "--header", "a -- b"},
         {},
         1,
         "Error: --header holds \"--\", which an XML comment cannot hold\n",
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
         "Error: the CSV settings file has no column named exactly \"mac\", so row 2 has no MAC "
         "address\n",
         ""},
        {"Ver 2 header that no XML comment can hold",
         {"ver2", "--template", examples + "/template_ver2.xml", "--csv",
          examples + "/settings_ver2.csv", "--output", out, "--header", "a -- b"},
         {},
         1,
         "Error: --header holds \"--\", which an XML comment cannot hold\n",
         ""},
        // unexpected failures
        {"missing template",
         {"ver1", "--template", path("none.txt"), "--csv", csv1, "--output", out},
         {},
         3,
         "Error: cannot open '" + path("none.txt") + "': No such file or directory\n",
         ""},
        {"CSV settings file not in UTF-8: read, but not acceptable",
         {"ver1", "--template", t1, "--csv", path("latin1.csv"), "--output", out},
         {},
         1,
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
        if (c.err.empty())
            EXPECT_EQ(result.err.rfind(c.first, 0), 0u) << result.err;
        else
            EXPECT_EQ(result.err, c.err);
        if (c.status != 0) {
            EXPECT_EQ(result.out, "");
        }
    }
}

// One exit status for each kind of bad input, whichever command meets it: a file that cannot be
// read is 3, a file that is read but not acceptable is 1.
TEST_F(VnxmlTest, EveryCommandGivesOneExitStatusForEachKindOfBadInput) {
    const std::string t1 = examples + "/template_ver1.txt";
    const std::string t2 = examples + "/template_ver2.xml";
    const std::string csv1 = examples + "/settings_ver1.csv";
    const std::string csv2 = examples + "/settings_ver2.csv";
    const std::string out = path("out");
    write_bytes(dir / "latin1.txt", "P35 = caf\xE9\n");
    write_bytes(dir / "latin1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>caf\xE9</a>\n");
    write_bytes(dir / "latin1.csv", "mac,P3\n0a1b2c000001,caf\xE9\n");
    write_bytes(dir / "open.csv", "mac,P3\n0a1b2c000001,\"note\n0a1b2c000002,x\n");
    write_bytes(dir / "nomac.csv", "MAC,P3\n0a1b2c000001,x\n");
    write_bytes(dir / "notacopy.xml", "plain text, not an encrypted copy");
    fs::create_directory(dir / "folder.csv");
    const std::string missing_txt = path("missing.txt");
    const std::string missing_xml = path("missing.xml");
    const std::string missing_csv = path("missing.csv");
    const std::map<std::string, std::string> good_password = {{"VNXML_PASSWORD", password}};

    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        // missing or unreadable: the system cannot read what it was given
        {"ver1, missing template", {"ver1", "-t", missing_txt, "--csv", csv1, "-o", out}, 3},
        {"ver2, missing template", {"ver2", "-t", missing_xml, "--csv", csv2, "-o", out}, 3},
        {"check, missing template", {"check", "-t", missing_txt, "--csv", csv1}, 3},
        {"ver1, missing CSV", {"ver1", "-t", t1, "--csv", missing_csv, "-o", out}, 3},
        {"ver2, missing CSV", {"ver2", "-t", t2, "--csv", missing_csv, "-o", out}, 3},
        {"check, missing CSV", {"check", "-t", t1, "--csv", missing_csv}, 3},
        {"ver1, CSV that is a folder",
         {"ver1", "-t", t1, "--csv", path("folder.csv"), "-o", out},
         3},
        {"check, CSV that is a folder", {"check", "-t", t2, "--csv", path("folder.csv")}, 3},
        {"decrypt, missing copy", {"decrypt", path("missing.xml")}, 3},
        // read, but not UTF-8
        {"ver1, template not UTF-8",
         {"ver1", "-t", path("latin1.txt"), "--csv", csv1, "-o", out},
         1},
        {"ver2, template not UTF-8",
         {"ver2", "-t", path("latin1.xml"), "--csv", csv2, "-o", out},
         1},
        {"check, template not UTF-8", {"check", "-t", path("latin1.txt"), "--csv", csv1}, 1},
        {"ver1, CSV not UTF-8", {"ver1", "-t", t1, "--csv", path("latin1.csv"), "-o", out}, 1},
        {"ver2, CSV not UTF-8", {"ver2", "-t", t2, "--csv", path("latin1.csv"), "-o", out}, 1},
        {"check, CSV not UTF-8", {"check", "-t", t1, "--csv", path("latin1.csv")}, 1},
        // read, but not acceptable
        {"ver1, CSV ending inside a quoted field",
         {"ver1", "-t", t1, "--csv", path("open.csv"), "-o", out},
         1},
        {"ver2, CSV ending inside a quoted field",
         {"ver2", "-t", t2, "--csv", path("open.csv"), "-o", out},
         1},
        {"check, CSV ending inside a quoted field",
         {"check", "-t", t1, "--csv", path("open.csv")},
         1},
        {"ver1, no column mac", {"ver1", "-t", t1, "--csv", path("nomac.csv"), "-o", out}, 1},
        {"ver2, no column mac", {"ver2", "-t", t2, "--csv", path("nomac.csv"), "-o", out}, 1},
        {"check, no column mac", {"check", "-t", t2, "--csv", path("nomac.csv")}, 1},
        {"decrypt, a file that is not a copy", {"decrypt", path("notacopy.xml")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = run_vnxml(Launch{c.args, good_password, "", {}});
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        // The reason is said, on standard error for a run and on standard output for check.
        EXPECT_NE((result.err + result.out).find("Error:"), std::string::npos);
        EXPECT_FALSE(fs::exists(out)) << "a run that stops before any file leaves no folder";
    }
}

TEST_F(VnxmlTest, MakesTheOutputFolderWithItsParents) {
    const std::string t1 = examples + "/template_ver1.txt";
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
        EXPECT_EQ(list_folder(dir / "a"), std::vector<std::string>{"b"});
    }
}

TEST_F(VnxmlTest, CtrlCStopsAfterACompleteDevice) {
#ifdef _WIN32
    GTEST_SKIP() << "Ctrl-C reaches a Windows program through its console, and a program run "
                    "with its output in pipes has none to send it through";
#else
    TempDir out;
    Launch launch{{"ver1", "--template", examples + "/template_ver1.txt", "--start-mac",
                   "0a1b2c000001", "--units", "99999", "--output", out.str()},
                  {},
                  {},
                  {},
                  false};
    launch.while_running = [&](pid_t pid) {
        // Once the first device file is there (or the program has ended), interrupt.
        siginfo_t info{};
        while (fs::is_empty(out.path())) {
            info.si_pid = 0;
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                break;
            usleep(1000);
        }
        kill(pid, SIGINT);
    };
    const Result result = run_vnxml(launch);
    EXPECT_EQ(result.status, 130);
    const std::vector<std::string> files = list_folder(out.path());
    EXPECT_GE(files.size(), 1u);
    EXPECT_LT(files.size(), 99999u);
    EXPECT_EQ(result.err, "The run was cancelled: " + std::to_string(files.size()) +
                              " device files were written before it stopped, each of them "
                              "complete.\n");
    // No temporary file left, no file cut short.
    for (const std::string& name : files) {
        ASSERT_EQ(name.rfind("cfg", 0), 0u) << name;
        ASSERT_EQ(name.substr(name.size() - 4), ".xml") << name;
        const std::string bytes = read_bytes(out / name);
        ASSERT_GE(bytes.size(), 16u) << name;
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

TEST_F(VnxmlTest, HelpDocumentsEveryCommandWithAnExample) {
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
