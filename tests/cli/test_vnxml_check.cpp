// Tests of vnxml check: every problem in one report, and the check and the run agreeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bad_input_doc.h"
#include "test_util.h"
#include "vnxml_fixture.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::examples;
using test::list_folder;
using test::password;
using test::read_bytes;
using test::Result;
using test::run_vnxml;
using test::TempDir;
using test::VnxmlTest;
using test::write_bytes;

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
    EXPECT_EQ(many.err, "");
    EXPECT_EQ(many.out,
              "Error: Row 3 in CSV file has no MAC address. Please add a MAC address for it and "
              "retry.\n"
              "Error: Rows 2 and 4 in CSV file have the same MAC address \"0A1B2C000001\", so "
              "both would write cfg0a1b2c000001.xml. Please correct one of them and retry.\n"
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
    EXPECT_NE(quiet.out.find("Error: Row 3 in CSV file has no MAC address."), std::string::npos);

    write_bytes(dir / "semicolons.csv", "mac;P35\n0a1b2c000001;1\n");
    const Result semicolons =
        run_vnxml({"check", "--template", t1, "--csv", path("semicolons.csv")});
    EXPECT_EQ(semicolons.status, 0);
    EXPECT_EQ(semicolons.out, "No problems and no notes in 1 row.\n");
}

TEST_F(VnxmlTest, CheckNamesTheTemplateLineAndTheHeaderThatACommentCannotHold) {
    write_bytes(dir / "dashes.txt", "P35 = 1\n# use -- with care\n# floor 2-\n");
    const Result result =
        run_vnxml({"check", "--template", path("dashes.txt"), "--header", "a -- b"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "Error: Line 2 of the configuration template: the comment holds \"--\", which an "
              "XML comment cannot hold.\n"
              "Error: --header holds \"--\", which an XML comment cannot hold\n"
              "2 problems\n");
}

TEST_F(VnxmlTest, CheckWithNotesOnlyPassesAndWritesNothing) {
    fs::create_directory(dir / "out");
    write_bytes(dir / "out" / "cfg0a1b2c000002.xml", "old");
    // Many rows of one note kind: the first ten are shown, the rest counted.
    std::string csv = "mac,account.1.name,extra\n";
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
    // One note for the folder, however many files it holds of the run's devices.
    EXPECT_NE(result.out.find("Note: a run would write 13 device files into the output folder: "
                              "12 new, 1 changed; changed: cfg0a1b2c000002.xml\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("14 notes in 13 rows\n"), std::string::npos) << result.out;
    EXPECT_EQ(list_folder(dir / "out"), std::vector<std::string>{"cfg0a1b2c000002.xml"});
    EXPECT_EQ(read_bytes(dir / "out" / "cfg0a1b2c000002.xml"), "old");
}

// --- input mistakes: the check and the run agree ------------------------------------------

// One small input with an ordinary mistake: `vnxml check` on it, then the run.
struct MistakeCase {
    std::string name;
    bool ver2 = false;
    std::string template_text;  // empty: the example template of the version
    std::string csv;            // empty: the run takes the MAC list below
    std::string mac_list;
    bool check_problem = false;   // check exits 1 and the run must stop
    std::string check_says;       // in the check's output (with a problem, so is run_says)
    std::string run_says;         // in the run's standard error ("" for a clean run)
    std::size_t files = 0;        // device files on disk afterwards
    bool earlier_copies = false;  // an earlier encrypted run left copies in the folder
};

const std::string mistake_template_ver1 = "# phones\nP35 = 1000\nP36 = 1000\nP3 = office\n";
const std::string mistake_template_ver2 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vn_provision version=\"1\">\n"
    "  <config version=\"2\">\n    <item name=\"alias_a\">5</item>\n  </config>\n"
    "</vn_provision>\n";
const std::string duplicate_row_message =
    "Rows 2 and 4 in CSV file have the same MAC address \"000B82100001\", so both would write "
    "cfg000b82100001.xml. Please correct one of them and retry.";

const std::vector<MistakeCase> mistake_cases = [] {
    std::vector<MistakeCase> cases;
    auto add = [&](MistakeCase c) { cases.push_back(std::move(c)); };
    add({"clean Ver 1 rows", false, "", "mac,P35\n000b82100001,1\n000b82100002,2\n", "", false,
         "No problems and no notes in 2 rows.", "", 2});
    add({"rows of only commas at the end, Ver 1", false, "",
         "mac,P35\r\n000b82100001,1\r\n000b82100002,2\r\n,\r\n,\r\n", "", false, "in 2 rows", "",
         2});
    add({"rows of only commas at the end, Ver 2", true, "",
         "mac,alias_a\r\n000b82100001,1\r\n000b82100002,2\r\n,\r\n,\r\n", "", false, "in 2 rows",
         "", 2});
    add({"a trailing comma on every line", false, "",
         "mac,P35,\n000b82100001,1,\n000b82100002,2,\n", "", false,
         "No problems and no notes in 2 rows.", "", 2});
    add({"text under a column without a name", false, "",
         "mac,P35,\n000b82100001,1,\n000b82100002,2,x\n", "", true, "",
         "Column 3 of the CSV settings file has no name, but row 3 holds text in it.", 1});
    add({"the same MAC twice in other case, Ver 1", false, "",
         "mac,P35\n000b82100001,1\n000b82100002,2\n000B82100001,3\n", "", true, "",
         duplicate_row_message, 2});
    add({"the same MAC twice in other case, Ver 2", true, "",
         "mac,alias_a\n000b82100001,1\n000b82100002,2\n000B82100001,3\n", "", true, "",
         duplicate_row_message, 2});
    add({"a row without a MAC, Ver 1", false, "", "mac,P35\n000b82100001,1\n,2\n", "", true, "",
         "Row 3 in CSV file has no MAC address. Please add a MAC address for it and retry.", 1});
    add({"a MAC with a slash", false, "", "mac,P35\n000b82100001,1\nab/cd,2\n", "", true,
         "Error: row 3: The MAC address \"ab/cd\"",
         "The MAC address \"ab/cd\" cannot name a device file", 1});
    // The command line words this rule its own way: the window's words are Ver 2's own.
    add({"no column mac", true, "", "MAC,alias_a\n000b82100001,1\n", "", true, "",
         "the CSV settings file has no column named exactly \"mac\", so row 2 has no MAC "
         "address",
         0});
    add({"an XML template given to Ver 1", false, mistake_template_ver2,
         "mac,alias_a\n000b82100001,1\n", "", true, "",
         "The configuration template looks like an XML document, not a TXT template", 0});
    add({"the same MAC twice in other case in the MAC list", false, "", "",
         "000b82100001\n000B82100001\n", true, "",
         "--mac-list line 2: 000B82100001 is listed twice (letter case aside); give each MAC "
         "once",
         0});
    // A finished run means every phone got its own settings.
    add({"an unclosed quote swallows the rows after it, Ver 1", false, "",
         "mac,P35,P3\n000b82100001,1,a\n000b82100002,2,\"Lobby phone,Office\n"
         "000b82100003,3,c\n000b82100004,4,\"d\"\n000b82100005,5,e\n",
         "", true, "",
         "Row 3 of the CSV settings file: the field in column \"P3\" begins with a double quote "
         "that has no partner, so it runs on over lines 4 to 5, which hold the rows of other "
         "devices (the MAC 000b82100003 on line 4). Please remove the stray quote or close it, "
         "and retry.",
         1});
    add({"an unclosed quote swallows the row after it, Ver 2", true, "",
         "mac,alias_a\n000b82100001,1\n000b82100002,\"2\n000b82100003,\"3\"\n", "", true, "",
         "Row 3 of the CSV settings file: the field in column \"alias_a\" begins with a double "
         "quote that has no partner, so it runs on over line 4",
         1});
    add({"an unclosed quote that never closes", false, "",
         "mac,P35,P3\n000b82100001,1,a\n000b82100002,2,\"Lobby phone,Office\n000b82100003,3,c\n",
         "", true, "",
         "ends inside the quoted field of row 3, column \"P3\", which begins on line 3: its double "
         "quote has no partner",
         1});
    add({"a value over several lines without a MAC in them", false, "",
         "mac,P35,P3\n000b82100001,1,\"-----BEGIN CERTIFICATE-----\nMIIB\n"
         "-----END CERTIFICATE-----\"\n000b82100002,2,b\n",
         "", false, "No problems and no notes in 2 rows.", "", 2});
    for (const std::string number : {"1.12233E+11", "3048123447", "1,12233E+11"})
        add({"a MAC a spreadsheet rewrote as a number: " + number, false, "",
             "mac,P35\n000b82100001,1\n\"" + number + "\",2\n", "", true, "",
             "Row 3 of the CSV settings file: the MAC \"" + number +
                 "\" is a number a spreadsheet rewrote, not 12 hexadecimal digits. Please format "
                 "the column as text, type the MAC again and retry.",
             1});
    add({"MAC texts that are not MACs name their files", false, "",
         "mac,P35\nzz-yy-not-a-mac,1\nmodel-a,2\n000b82100003,3\n", "", false,
         "Note: row 3: MAC \"model-a\" is not 12 hexadecimal digits",
         "Warning: 2 device files are named by texts that are not MACs: row 2 "
         "(cfgzz-yy-not-a-mac.xml), row 3 (cfgmodel-a.xml).",
         3});
    add({"a column naming an item inside a group, Ver 2", true,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vn_provision version=\"1\">\n"
         "  <config version=\"2\">\n    <group>\n      <item name=\"alias_a\">5</item>\n"
         "    </group>\n  </config>\n</vn_provision>\n",
         "mac,alias_a\n000b82100001,1\n", "", false,
         "Note: The CSV column \"alias_a\" (line 5) names an item that is not directly in a "
         "config",
         "Warning: The CSV column \"alias_a\" (line 5) names an item that is not directly in a "
         "config, so no column reaches it: every device file has that item as the template has "
         "it, and another item of the name appended to the first config.",
         1});
    add({"a password with a space at its end", false, "",
         "mac,P1359\n000b82100001,Pw-10033 \n000b82100002,Pw-10034\n", "", false,
         "Note: column \"P1359\": 1 value has white space at its start or end (row 2), which is "
         "written as it stands",
         "", 2});
    add({"a tab-separated export", false, "", "mac\tP35\n000b82100001\t1\n000b82100002\t2\n", "",
         false, "No problems and no notes in 2 rows.", "", 2});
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
        write_bytes(csv, c.csv);
        write_bytes(work / "macs.txt", c.mac_list);
        const std::string version = c.ver2 ? "ver2" : "ver1";
        std::vector<std::string> input = {"--template", template_path};
        if (!c.csv.empty()) input.insert(input.end(), {"--csv", csv});

        if (c.earlier_copies) {
            // An encrypted run a minute ago, whose copies were then left older than their
            // device files.
            std::vector<std::string> args = {version, "--output", out, "--encrypt"};
            args.insert(args.end(), input.begin(), input.end());
            ASSERT_EQ(run_vnxml(args, {{"VNXML_PASSWORD", password}}).status, 0);
            for (const auto& entry : fs::directory_iterator(work / "out" / "encrypted"))
                fs::last_write_time(entry.path(),
                                    entry.last_write_time() - std::chrono::minutes(1));
        }

        if (!c.csv.empty()) {
            std::vector<std::string> args = {"check", c.ver2 ? "--ver2" : "--ver1", "--output",
                                             out};
            args.insert(args.end(), input.begin(), input.end());
            const Result check = run_vnxml(args);
            EXPECT_EQ(check.status, c.check_problem ? 1 : 0) << check.out << check.err;
            EXPECT_NE(check.out.find(c.check_says), std::string::npos) << check.out;
            // A problem in the very words the run says.
            if (c.check_problem) {
                EXPECT_NE(check.out.find(c.run_says), std::string::npos) << check.out;
            }
        }

        std::vector<std::string> args = {version, "--output", out};
        args.insert(args.end(), input.begin(), input.end());
        if (c.csv.empty()) args.insert(args.end(), {"--mac-list", (work / "macs.txt").string()});
        const Result run = run_vnxml(args);
        std::size_t on_disk = 0;
        for (const std::string& name : list_folder(out))
            if (name.rfind("cfg", 0) == 0) ++on_disk;
        EXPECT_EQ(on_disk, c.files);
        if (c.check_problem) {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
            EXPECT_NE(run.err.find(c.run_says), std::string::npos) << run.err;
            const std::string count_line =
                c.files == 0 ? ""
                : c.files == 1
                    ? "1 device file was written before the run stopped, each of them complete.\n"
                    : std::to_string(c.files) +
                          " device files were written before the run stopped, each of them "
                          "complete.\n";
            EXPECT_EQ(run.err.find("written before the run stopped") != std::string::npos,
                      c.files > 0)
                << run.err;
            if (c.files > 0) {
                EXPECT_NE(run.err.find(count_line), std::string::npos) << run.err;
            }
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            // The earlier run's device files are left as they were.
            const std::string done =
                c.earlier_copies ? ": " + std::to_string(on_disk) + " unchanged" : "";
            EXPECT_EQ(run.out, std::to_string(on_disk) +
                                   (on_disk == 1 ? " device file" : " device files") +
                                   " written to " + out + done + "\n");
            EXPECT_NE(run.err.find(c.run_says), std::string::npos) << run.err;
        }
    }
}

TEST(InputMistake, EveryCaseHasARowInTheBadInputTable) {
    std::vector<std::string> cases;
    for (const MistakeCase& c : mistake_cases)
        cases.push_back(std::string("VnxmlTest.InputMistakesCheckAndRunAgree: ") + c.name);
    std::sort(cases.begin(), cases.end());
    EXPECT_EQ(test::documented_cases({"VnxmlTest"}), cases);
}

}  // namespace
}  // namespace vn
