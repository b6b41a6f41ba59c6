// Tests of vnxml decrypt: copies of an encrypted run, of openssl and of either system restored.
#include <gtest/gtest.h>

#include <cstdlib>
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

TEST_F(VnxmlTest, EncryptedRunIsVerifiedAndDecryptsBack) {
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
        EXPECT_EQ(run.out, "3 device files written to " + out.str() + "\n");
        EXPECT_EQ(list_folder(out / "encrypted"),
                  (std::vector<std::string>{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml",
                                            "cfg0a1b2c000003.xml"}));

        for (const std::string& name : list_folder(out / "encrypted")) {
            SCOPED_TRACE(name);
            const std::string copy = (out / "encrypted" / name).string();
            const std::string device = read_bytes(out / name);
            const Result to_stdout =
                run_vnxml(Launch{{"decrypt", copy}, {{"VNXML_PASSWORD", password}}, {}, {}, true});
            EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
            EXPECT_EQ(to_stdout.out, device);
            const std::string restored = path("restored-" + name);
            const Result to_file =
                run_vnxml({"decrypt", copy, "-o", restored, "--password-file", path("pw.txt")});
            EXPECT_EQ(to_file.status, 0) << to_file.err;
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
        for (std::size_t i = 0; i < size; ++i) plain += i % 20 == 19 ? '\n' : "<a>\r"[i % 4];
        write_bytes(dir / "plain.xml", plain);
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
        fs::remove(dir / "back.xml");
    }
    // Each system wrote its own line ending, and otherwise the same bytes.
    const std::string linux_file =
        read_bytes(path_from_utf8(fixtures + "/made-on-linux/cfg0a1b2c0000a1.xml"));
    const std::string windows_file =
        read_bytes(path_from_utf8(fixtures + "/made-on-windows/cfg0a1b2c0000a1.xml"));
    EXPECT_EQ(linux_file.find('\r'), std::string::npos);
    EXPECT_EQ(with_line_endings(linux_file, "\r\n"), windows_file);
}

// Re-runs: the closing line counts what changed, --list names it, a device no longer in the CSV
// settings file is a warning, and every copy, kept or new, decrypts with the run's password to
// its device file, also by openssl's own program.
TEST_F(VnxmlTest, ReRunsSayWhatChangedAndEveryCopyDecryptsToItsDeviceFile) {
    const std::string out = path("out");
    write_bytes(dir / "pw1.txt", password + "\n");
    write_bytes(dir / "pw2.txt", "other2!Pw\n");
    const auto csv = [&](const std::vector<std::string>& names) {
        std::string text = "mac,account.1.display_name\n";
        for (std::size_t i = 0; i < names.size(); ++i)
            text += "0a1b2c00000" + std::to_string(i + 1) + "," + names[i] + "\n";
        write_bytes(dir / "s.csv", text);
    };
    const auto run = [&](const std::string& password_file, std::vector<std::string> more) {
        std::vector<std::string> args = {"ver2",
                                         "--template",
                                         examples + "/template_ver2.xml",
                                         "--csv",
                                         path("s.csv"),
                                         "--output",
                                         out,
                                         "--encrypt",
                                         "--password-file",
                                         path(password_file)};
        args.insert(args.end(), more.begin(), more.end());
        return run_vnxml(args);
    };
    const auto copies_decrypt = [&](const std::string& password_file) {
        for (const std::string& name : list_folder(dir / "out" / "encrypted")) {
            SCOPED_TRACE(name);
            const Result back =
                run_vnxml({"decrypt", path("out/encrypted/" + name), "--password-file",
                           path(password_file), "-o", path("back.xml")});
            EXPECT_EQ(back.status, 0) << back.err;
            EXPECT_EQ(read_bytes(dir / "back.xml"), read_bytes(dir / "out" / name));
            if (!have_openssl_program()) continue;
            fs::remove(dir / "back.xml");
            const std::string command = "openssl enc -d -aes-256-cbc -md md5 -pass file:'" +
                                        path(password_file) + "' -in '" +
                                        path("out/encrypted/" + name) + "' -out '" +
                                        path("back.xml") + "' 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
            EXPECT_EQ(read_bytes(dir / "back.xml"), read_bytes(dir / "out" / name));
        }
    };

    csv({"Desk", "Lab", "Hall", "Shop"});
    Result result = run("pw1.txt", {"--list"});
    EXPECT_EQ(result.out,
              "new cfg0a1b2c000001.xml\nnew cfg0a1b2c000002.xml\n"
              "new cfg0a1b2c000003.xml\nnew cfg0a1b2c000004.xml\n"
              "4 device files written to " +
                  out + "\n");
    copies_decrypt("pw1.txt");

    csv({"Desk", "Lab 2", "Hall", "Shop"});
    result = run("pw1.txt", {"--list"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "changed cfg0a1b2c000002.xml\n4 device files written to " + out +
                              ": 1 changed, 3 unchanged\n");
    EXPECT_EQ(result.err, "");
    copies_decrypt("pw1.txt");

    result = run("pw2.txt", {"--list", "--quiet"});
    EXPECT_EQ(result.out,
              "copy cfg0a1b2c000001.xml\ncopy cfg0a1b2c000002.xml\n"
              "copy cfg0a1b2c000003.xml\ncopy cfg0a1b2c000004.xml\n");
    copies_decrypt("pw2.txt");

    csv({"Desk", "Lab 2", "Hall"});
    result = run("pw2.txt", {"--verify"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "3 device files written to " + out + ": 3 unchanged\n");
    EXPECT_EQ(result.err,
              "Warning: 1 device file in the output folder is not in this CSV settings file and "
              "is left as it is: cfg0a1b2c000004.xml\n");
    EXPECT_EQ(list_folder(dir / "out" / "encrypted").size(), 4u);
    copies_decrypt("pw2.txt");
}

TEST_F(VnxmlTest, WrongPasswordLeavesNothingBehind) {
    TempDir out;
    ASSERT_EQ(run_vnxml({"ver1", "--template", examples + "/template_ver1.txt", "--start-mac",
                         "0a1b2c000001", "--output", out.str(), "--encrypt"},
                        {{"VNXML_PASSWORD", password}})
                  .status,
              0);
    const std::string copy = (out / "encrypted" / "cfg0a1b2c000001.xml").string();
    // Only the padding tells a wrong password, and one wrong password in 256 happens to end
    // in valid padding under a given salt: the first of three that is refused is used.
    std::string wrong;
    Result to_file;
    for (const char* candidate : {"other!Pw", "other2!Pw", "other3!Pw"}) {
        to_file =
            run_vnxml({"decrypt", copy, "-o", path("x.xml")}, {{"VNXML_PASSWORD", candidate}});
        wrong = candidate;
        if (to_file.status != 0) break;
        fs::remove(dir / "x.xml");  // the rare garbage of a wrong password with valid padding
    }
    // A bad input like any other: status 1.
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(to_file.err,
              "Error: cannot decrypt '" + copy + "': wrong password, or not an encrypted copy\n");
    EXPECT_FALSE(fs::exists(dir / "x.xml"));
    const Result to_stdout = run_vnxml({"decrypt", copy}, {{"VNXML_PASSWORD", wrong}});
    EXPECT_EQ(to_stdout.status, 1);
    EXPECT_EQ(to_stdout.out, "");  // no garbage before the failure
}

}  // namespace
}  // namespace vn
