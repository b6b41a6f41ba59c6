// Tests of the input check: every problem of a CSV at once, notes with their fixes, agreement with
// the runs.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <set>
#include <string>
#include <vector>

#include "engine/check.h"
#include "engine/csv_settings.h"
#include "engine/files.h"
#include "engine/generate.h"
#include "engine/mac.h"
#include "engine/report.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::RecordingReporter;
using test::TempDir;
using test::write_bytes;

const std::string txt_template = "# Account\nP35 = 1000\nP36 = 1000\nP3 = Desk\n";
const std::string xml_template =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<vn_provision version=\"1\">\n"
    "  <config version=\"2\">\n"
    "    <item name=\"alias_a\">5</item>\n"
    "  </config>\n"
    "</vn_provision>\n";

// A finding as "Error: text" or "Note: text", after where it is when its words do not say so,
// the way the front ends list it.
std::string shown(const Finding& finding) {
    return (finding.severity == Severity::problem ? "Error: " : "Note: ") +
           (finding.place.empty() ? "" : finding.place + ": ") + finding.text;
}

class CheckTest : public ::testing::Test {
protected:
    CheckTest() {
        write_bytes(dir / "template.txt", txt_template);
        write_bytes(dir / "template.xml", xml_template);
    }

    CheckJob job(TemplateKind kind, const std::string& csv) {
        write_bytes(dir / "settings.csv", csv);
        CheckJob job;
        job.kind = kind;
        job.template_path =
            (dir / (kind == TemplateKind::ver1 ? "template.txt" : "template.xml")).string();
        job.csv_path = (dir / "settings.csv").string();
        return job;
    }

    std::vector<std::string> findings(const CheckJob& job) {
        std::vector<std::string> shown_findings;
        summary = check_inputs(job, [&](const Finding& f) { shown_findings.push_back(shown(f)); });
        return shown_findings;
    }

    std::vector<std::string> findings(TemplateKind kind, const std::string& csv) {
        return findings(job(kind, csv));
    }

    TempDir dir;
    CheckSummary summary;
};

using Lines = std::vector<std::string>;

TEST_F(CheckTest, ListsEveryProblemOfOneCsvWithItsRows) {
    const std::string csv =
        "mac,P35,P9001\n"
        "0a1b2c000001,1,x\n"
        ",2,x\n"                   // row 3: empty MAC
        "0A1B2C000001,3,x\n"       // row 4: the file of row 2 again
        "\n"                       // skipped, not a row
        "0a1b/2c000002,4,x\n"      // row 5
        "a1b2c000001,5,x\n"        // row 6: a dropped leading zero
        "0a1b2c000007,6,bell\a\n"  // row 7
        ",7,x\n";                  // row 8: another empty MAC
    EXPECT_EQ(findings(TemplateKind::ver1, csv),
              (Lines{
                  "Note: column \"P9001\" is not in the template; it will be appended to every "
                  "device file",
                  "Error: Row 3 in CSV file has no MAC address. Please add a MAC address for it "
                  "and retry.",
                  "Error: Rows 2 and 4 in CSV file have the same MAC address \"0A1B2C000001\", so "
                  "both would write cfg0a1b2c000001.xml. Please correct one of them and retry.",
                  "Error: row 5: The MAC address \"0a1b/2c000002\" cannot name a device file: it "
                  "holds a slash, a backslash or a NUL character.",
                  "Note: row 6: MAC \"a1b2c000001\" has 11 characters, not 12; a spreadsheet may "
                  "have dropped a leading zero — format the column as text",
                  "Error: Row 7 of the CSV settings file: the value in column \"P9001\" holds the "
                  "character U+0007, which XML does not allow.",
                  "Error: Row 8 in CSV file has no MAC address. Please add a MAC address for it "
                  "and retry.",
              }));
    EXPECT_EQ(summary.problems, 5u);
    EXPECT_EQ(summary.notes, 2u);
    EXPECT_EQ(summary.rows, 7u);
}

TEST_F(CheckTest, HeaderNotesSayHowToFixTheFile) {
    struct Case {
        const char* name;
        TemplateKind kind;
        std::string csv;
        Lines expected;
    } cases[] = {
        {"a byte-order mark and semicolons: read like the same file saved plainly",
         TemplateKind::ver1,
         "\xEF\xBB\xBFmac;P35\r\n0a1b2c000001;1\r\n0A1B2C000001;2\r\n",
         {"Error: Rows 2 and 3 in CSV file have the same MAC address \"0A1B2C000001\", so both "
          "would write cfg0a1b2c000001.xml. Please correct one of them and retry."}},
        {"column names a Ver 1 device file cannot hold",
         TemplateKind::ver1,
         "mac,P 35,,P36\n0a1b2c000001,1,2,3\n",
         {"Error: The CSV column \"P 35\" is not a valid XML element name, so it cannot become "
          "a setting of the device files.",
          "Error: Column 3 of the CSV settings file has no name, but row 2 holds text in it. "
          "Please give the column its name or empty it."}},
        {"a trailing comma on every line: the nameless empty column is ignored",
         TemplateKind::ver1,
         "mac,P35,\n0a1b2c000001,1,\n,,\n0a1b2c000002,2,\n",
         {}},
        {"a repeated column: only its last column's values count",
         TemplateKind::ver2,
         "mac,alias_a,alias_a\n0a1b2c000001,bell\a,5\n",
         {"Note: column \"alias_a\" appears 2 times in the header; every device gets the value "
          "of its last column"}},
        {"a header without data rows",
         TemplateKind::ver1,
         "mac,P35\n",
         {"Note: the CSV settings file has no data rows, so no device file would be written"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findings(c.kind, c.csv), c.expected);
    }
}

TEST_F(CheckTest, MacsThatAreNotTwelveHexDigitsGetANoteWithTheFix) {
    struct Case {
        std::string mac;
        std::string note;  // empty: no note
    } cases[] = {
        {"0A1B2C00000f", ""},
        {"a1b2c000001",
         "has 11 characters, not 12; a spreadsheet may have dropped a leading zero — format the "
         "column as text"},
        {"1b2c000001",
         "has 10 characters, not 12; a spreadsheet may have dropped leading zeros — format the "
         "column as text"},
        {"0a1b2c0000011", "has 13 characters, not 12"},
        // White space around it and the written forms give the 12 digits.
        {" 0a1b2c000001\t", ""},
        {"0a:1b:2c:00:00:01", ""},
        {"0a:1b:2c:00:00:1",
         "is not 12 hexadecimal digits; write it as 0a1b2c000001, 0a:1b:2c:00:00:01, "
         "0a-1b-2c-00-00-01 or 0a1b.2c00.0001"},
        {"0a1b2c00000g", "is not 12 hexadecimal digits (0-9, a-f, A-F)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        if (const std::string problem = mac_file_name_problem(normalise_mac(c.mac));
            !problem.empty()) {
            // Windows cannot name a file after it (a colon): a problem there, not a note.
            EXPECT_TRUE(windows_file_names);
            EXPECT_EQ(findings(TemplateKind::ver2, "mac,alias_a\n\"" + c.mac + "\",1\n"),
                      Lines{"Error: row 2: " + problem});
            continue;
        }
        const Lines expected =
            c.note.empty() ? Lines{} : Lines{"Note: row 2: MAC \"" + c.mac + "\" " + c.note};
        EXPECT_EQ(findings(TemplateKind::ver2, "mac,alias_a\n\"" + c.mac + "\",1\n"), expected);
        EXPECT_EQ(summary.problems, 0u);
    }
}

TEST_F(CheckTest, ValuesXmlCannotHoldAreProblemsAndTheRestOfTheTextIsFine) {
    struct Case {
        std::string value;
        std::string character;  // empty: accepted
    } cases[] = {
        {"tab\tcr\rlf\nend", ""},    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x9E", ""},
        {"a\x01", "U+0001"},         {"\x1F", "U+001F"},
        {"x\xEF\xBF\xBE", "U+FFFE"}, {"x\xEF\xBF\xBF", "U+FFFF"},
    };
    for (const TemplateKind kind : {TemplateKind::ver1, TemplateKind::ver2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            const Lines expected =
                c.character.empty()
                    ? Lines{}
                    : Lines{
                          "Error: Row 2 of the CSV settings file: the value in column \"P35\" "
                          "holds the character " +
                          c.character + ", which XML does not allow."};
            Lines got = findings(kind, "mac,P35\n0a1b2c000001,\"" + c.value + "\"\n");
            // Ver 2 also notes that the template has no item P35.
            if (kind == TemplateKind::ver2) got.erase(got.begin());
            EXPECT_EQ(got, expected);
        }
    }
}

TEST_F(CheckTest, UnreadableCsvIsAProblemAndEndsTheRows) {
    EXPECT_EQ(findings(TemplateKind::ver1, "mac,P35\n,1\n0a1b2c000002,\xFF\n,3\n"),
              (Lines{"Error: Row 2 in CSV file has no MAC address. Please add a MAC address for it "
                     "and retry.",
                     "Error: the CSV settings file " + quoted(dir / "settings.csv") +
                         " is not valid UTF-8 (line 3)" + std::string(msg::save_as_utf8)}));
    // The rows after it are not read: row 4's missing MAC is not listed.
    EXPECT_EQ(summary.rows, 1u);

    CheckJob missing = job(TemplateKind::ver1, "");
    missing.csv_path = (dir / "missing.csv").string();
    EXPECT_EQ(findings(missing), (Lines{"Error: cannot open " + quoted(dir / "missing.csv") +
                                        ": No such file or directory"}));
}

// With an output folder, the check runs the run itself without writing: one note for what it
// would do to the device files there, one for the files there of no device of the run, in the
// words the run's warning uses, and the run then does just that.
TEST_F(CheckTest, OutputFolderNotesWhatARunWouldDoThere) {
    struct Case {
        const char* name;
        TemplateKind kind;
        bool manual;
        const char* source;
    } cases[] = {
        {"Ver 1 CSV", TemplateKind::ver1, false, "in this CSV settings file"},
        {"Ver 1 MAC list", TemplateKind::ver1, true, "in this MAC list"},
        {"Ver 2", TemplateKind::ver2, false, "in this CSV settings file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directory(out);
        CheckJob checked =
            job(c.kind, c.kind == TemplateKind::ver1
                            ? "mac,P35\n0a1b2c000001,1\n0A1B2C000002,2\n0a1b2c000003,3\n"
                            : "mac,alias_a\n0a1b2c000001,1\n0A1B2C000002,2\n0a1b2c000003,3\n");
        if (c.manual) {
            checked.csv_path.clear();
            checked.manual.emplace();
            checked.manual->sequential = false;
            checked.manual->mac_list = "0a1b2c000001\n0A1B2C000002\n0a1b2c000003\n";
            // Counters for the template's P35 and P36, which a run would otherwise empty.
            checked.manual->starting_sip_id = "100";
            checked.manual->starting_auth_id = "200";
        }
        checked.output_folder = out.string();
        const auto run = [&](Reporter& reporter) {
            OutputOptions output;
            output.output_folder = out.string();
            if (c.manual) {
                Ver1ManualJob manual;
                static_cast<ManualSettings&>(manual) = *checked.manual;
                manual.template_path = checked.template_path;
                manual.output = output;
                return run_ver1_manual(manual, reporter);
            }
            if (c.kind == TemplateKind::ver1)
                return run_ver1_csv({checked.template_path, checked.csv_path, output}, reporter);
            return run_ver2({checked.template_path, checked.csv_path, output}, reporter);
        };
        RecordingReporter first;
        ASSERT_EQ(run(first), Outcome::completed);
        // Device 1 as the run wrote it, device 2 with other contents, device 3 gone, and the
        // file of a device the inputs no longer name.
        write_bytes(out / "cfg0a1b2c000002.xml", "old");
        fs::remove(out / "cfg0a1b2c000003.xml");
        write_bytes(out / "cfg0a1b2c0000ff.xml", "gone");
        const std::string unlisted = std::string("1 device file in the output folder is not ") +
                                     c.source + " and is left as it is: cfg0a1b2c0000ff.xml";

        EXPECT_EQ(findings(checked),
                  (Lines{"Note: a run would write 3 device files into the output folder: 1 new, "
                         "1 changed, 1 unchanged (left as they are); changed: "
                         "cfg0a1b2c000002.xml",
                         "Note: " + unlisted}));
        EXPECT_EQ(summary.notes, 2u);
        EXPECT_EQ(test::list_folder(out),
                  (Lines{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml", "cfg0a1b2c0000ff.xml"}));
        EXPECT_EQ(test::read_bytes(out / "cfg0a1b2c000002.xml"), "old");

        RecordingReporter again;
        ASSERT_EQ(run(again), Outcome::completed);
        DeviceCounts counts;
        for (const DeviceWritten& device : again.done) counts.add(device);
        EXPECT_EQ(device_counts_text(counts), "1 new, 1 changed, 1 unchanged");
        ASSERT_EQ(again.warnings.size(), 1u);
        EXPECT_EQ(again.warnings[0].text, unlisted);
        EXPECT_EQ(again.warnings[0].severity, Severity::warning);
        // Now the folder holds what the run writes, the check says so.
        EXPECT_EQ(findings(checked),
                  (Lines{"Note: a run would write 3 device files into the output folder: 3 "
                         "unchanged (left as they are)",
                         "Note: " + unlisted}));
    }
}

TEST_F(CheckTest, OutputFolderThatCannotTakeCopiesOrIsMissingIsANote) {
    const fs::path out = dir / "out";
    fs::create_directory(out);
    write_bytes(out / "encrypted", "a file, not a folder");
    CheckJob with_output = job(TemplateKind::ver1, "mac,P35\n0a1b2c000001,1\n0A1B2C000002,2\n");
    with_output.output_folder = out.string();
    EXPECT_EQ(findings(with_output),
              (Lines{"Note: " + quoted(out / "encrypted") +
                     " is not a folder, so no encrypted copy can be written; move it away "
                     "before encrypting"}));
    EXPECT_EQ(summary.problems, 0u);

    with_output.output_folder = (dir / "absent").string();
    EXPECT_EQ(findings(with_output), (Lines{"Note: the output folder " + quoted(dir / "absent") +
                                            " does not exist yet; a run makes it"}));
    EXPECT_EQ(summary.problems, 0u);
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST_F(CheckTest, TemplateReportsAreProblems) {
    write_bytes(dir / "template.txt", "P35 = 1\nP35 = 2\n");
    CheckJob ver1 = job(TemplateKind::ver1, "mac,P35\n0a1b2c000001,1\n");
    ver1.csv_path.clear();
    EXPECT_EQ(findings(ver1),
              (Lines{"Error: Found duplicate P values in the configuration template:\n\n"
                     "  P35 appears in lines 1, 2\n\n"
                     "Please check the configuration template and remove duplicate P value "
                     "definitions."}));

    write_bytes(dir / "template.xml",
                "<vn_provision version=\"1\"><config version=\"1\"/></vn_provision>");
    EXPECT_EQ(findings(TemplateKind::ver2, "mac\n0a1b2c000001\n"),
              (Lines{"Error: line 1: config version should be \"2\""}));

    write_bytes(dir / "template.xml", "<vn_provision version=\"1\"><config>");
    const Lines broken = findings(TemplateKind::ver2, "mac\n0a1b2c000001\n");
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].rfind("Error: XML format error in template file:", 0), 0u) << broken[0];
}

// What a careful reader of the template and the CSV settings file would point out, each with
// its line or row: problems where the run would fail, notes where it would do what was likely
// not meant.
TEST_F(CheckTest, FindsWhatACarefulReaderWould) {
    struct Case {
        const char* name;
        TemplateKind kind;
        std::string template_text;
        std::string csv;
        Lines expected;
    } cases[] = {
        {"TXT lines that look like settings but are not read as one",
         TemplateKind::ver1,
         "P35 = 1\nP 47 = x\nP270 : x\n  p36 = 1\nP123456 = 2\nP3\t= 4\nPhone = 3\n# P4 = 1\n",
         "mac,P35\n0a1b2c000001,1\n",
         {"Note: line 2: \"P 47 = x\" looks like a setting but is not read as one: nothing may "
          "stand between \"P\" and its digits",
          "Note: line 3: \"P270 : x\" looks like a setting but is not read as one: a setting is "
          "written with \"=\", not \":\"",
          "Note: line 4: \"p36 = 1\" looks like a setting but is not read as one: a P name begins "
          "with a capital \"P\"",
          "Note: line 5: \"P123456 = 2\" looks like a setting but is not read as one: a P name "
          "has 1 to 5 digits",
          "Note: line 6: \"P3\\x09= 4\" looks like a setting but is not read as one: only spaces "
          "may stand before \"=\", not tabs"}},
        {"every structure problem at once, each with its line",
         TemplateKind::ver2,
         "<vn_provision version=\"2\">\n <a>\n  <config version=\"1\"/>\n </a>\n"
         " <config version=\"2\"/>\n</vn_provision>\n",
         "mac\n0a1b2c000001\n",
         {"Error: line 1: vn_provision version should be \"1\"",
          "Error: line 3: config version should be \"2\""}},
        {"no root vn_provision and no config",
         TemplateKind::ver2,
         "<?xml version=\"1.0\"?>\n<provision/>\n",
         "mac\n0a1b2c000001\n",
         {"Error: line 2: XML template does not include \"vn_provision\" tag, please check it is "
          "a valid template.",
          "Error: XML template does not include the \"config\" tag, please check it is a valid "
          "template."}},
        {"structure problems beside duplicate items",
         TemplateKind::ver2,
         "<vn_provision version=\"1\">\n<config version=\"1\">\n<item name=\"a\"/>\n"
         "<item name=\"a\"/>\n</config>\n</vn_provision>\n",
         "",
         {"Error: Found duplicate item names in the XML template:\n\n  'a' appears 2 times (at "
          "lines 3, 4)\n\nPlease check the configuration template and remove duplicate item "
          "definitions.",
          "Error: line 2: config version should be \"2\""}},
        {"items no column can set, nested items, names that differ by case or spaces",
         TemplateKind::ver2,
         "<vn_provision version=\"1\">\n<config version=\"2\">\n<item>1</item>\n"
         "<item name=\"\">2</item>\n<group>\n<item name=\"deep\">3</item>\n</group>\n"
         "<item name=\"P35\">1000</item>\n<mac/>\n</config>\n</vn_provision>\n",
         "mac,deep,p35 ,P35\n0a1b2c000001,1,2,\n",
         {"Note: line 3: an item without a name, so no CSV column can set it",
          "Note: line 4: an item without a name, so no CSV column can set it",
          "Note: line 5: <group> in a config is not an item, so no CSV column can set it; every "
          "device file gets it as it stands",
          "Note: column \"p35 \" is not in the template, but \"P35\" is: names must match "
          "exactly (case and spaces count), so it would be appended as a setting of its own",
          "Note: The CSV column \"deep\" (line 6) names an item that is not directly in a "
          "config, so no column reaches it: every device file has that item as the template "
          "has it, and another item of the name appended to the first config.",
          "Note: column \"P35\": 1 row has an empty field (row 2), which empties the template's "
          "value in its device file; fill in the value if the template's should stay"}},
        {"a stray quote swallows a row with its MAC",
         TemplateKind::ver1,
         txt_template,
         "mac,P3\n0a1b2c000001,\"a\n0a1b2c000002,b\"\n0a1b2c000003,\"Main St 1\nBerlin\"\n",
         {"Error: Row 2 of the CSV settings file: the field in column \"P3\" begins with a double "
          "quote that has no partner, so it runs on over line 3, which holds the row of another "
          "device (the MAC 0a1b2c000002 on line 3). Please remove the stray quote or close it, "
          "and retry."}},
        {"a quoted field over lines that holds commas but no MAC",
         TemplateKind::ver1,
         txt_template,
         "mac,P3\n0a1b2c000001,\"Main St 1,\nBerlin, Germany\"\n",
         {"Note: row 2: a quoted field runs over lines 2 to 3 and holds commas after a line "
          "break: a stray double quote may have swallowed the rows in between"}},
        {"no column the template knows",
         TemplateKind::ver2,
         xml_template,
         "mac,P35,P36\n0a1b2c000001,1,2\n",
         {"Note: column \"P35\" is not in the template; it will be appended to every device file",
          "Note: column \"P36\" is not in the template; it will be appended to every device file",
          "Note: no column of the CSV settings file is in the template: is this the CSV "
          "settings file for this template?"}},
        {"empty fields that empty template values, counted per column",
         TemplateKind::ver1,
         txt_template,
         "mac,P35,P3,P99\n0a1b2c000001,,x,\n0a1b2c000002,,,\n0a1b2c000003,,,\n"
         "0a1b2c000004,,y,\n0a1b2c000005,,,\n",
         {"Note: column \"P99\" is not in the template; it will be appended to every device file",
          "Note: column \"P35\": 5 rows have an empty field (rows 2, 3, 4, ...), which empties "
          "the template's value in their device files; fill in the value if the template's "
          "should stay",
          "Note: column \"P3\": 3 rows have an empty field (rows 3, 4, 6), which empties the "
          "template's value in their device files; fill in the value if the template's should "
          "stay"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir / (c.kind == TemplateKind::ver1 ? "template.txt" : "template.xml"),
                    c.template_text);
        CheckJob checked = job(c.kind, c.csv);
        if (c.csv.empty()) checked.csv_path.clear();
        EXPECT_EQ(findings(checked), c.expected);
    }
}

TEST_F(CheckTest, TwoHundredThousandRowsKeepEveryMacInMind) {
    std::string csv = "mac,P35\n";
    char mac[16];
    for (unsigned row = 0; row < 200000; ++row) {
        std::snprintf(mac, sizeof mac, "0a1b2c%06x", row);
        csv += mac;
        csv += ",1\n";
    }
    csv += "0A1B2C000000,1\n";  // row 200002 writes the file of row 2
    EXPECT_EQ(findings(TemplateKind::ver1, csv),
              (Lines{"Error: Rows 2 and 200002 in CSV file have the same MAC address "
                     "\"0A1B2C000000\", so both would write cfg0a1b2c000000.xml. Please correct "
                     "one of them and retry."}));
    EXPECT_EQ(summary.rows, 200001u);
}

TEST(TemplateKind, FollowsTheExtensionInAnyCase) {
    EXPECT_EQ(template_kind_from_extension("a/b.txt"), TemplateKind::ver1);
    EXPECT_EQ(template_kind_from_extension("b.TXT"), TemplateKind::ver1);
    EXPECT_EQ(template_kind_from_extension("c.Xml"), TemplateKind::ver2);
    EXPECT_EQ(template_kind_from_extension("d.csv"), std::nullopt);
    EXPECT_EQ(template_kind_from_extension("txt"), std::nullopt);
    EXPECT_EQ(template_kind_from_extension("dir.xml/template"), std::nullopt);
}

// Whatever the check passes, a run writes whole, one readable device file per row, each named
// after a MAC; whatever makes a run stop, fail or lose a device, the check calls a problem.
TEST_F(CheckTest, AgreesWithTheRuns) {
    struct Case {
        const char* name;
        TemplateKind kind;
        std::string csv;
    } cases[] = {
        {"clean Ver 1", TemplateKind::ver1, "mac,P35,P9\n0a1b2c000001,1,a&b\n0a1b2c000002,2,\n"},
        {"clean Ver 2", TemplateKind::ver2,
         "mac,alias_a,x\n0a1b2c000001,1,<\n0A1B2C000002,2,\"\"\n"},
        {"notes only", TemplateKind::ver1, "mac,P35\na1b2c000001,1\n 0a1b2c000002,2\n"},
        {"empty MAC, Ver 1", TemplateKind::ver1, "mac,P35\n0a1b2c000001,1\n,2\n"},
        {"empty MAC, Ver 2", TemplateKind::ver2, "mac,alias_a\n0a1b2c000001,1\n,2\n"},
        {"same file, Ver 1", TemplateKind::ver1, "mac,P35\nab,1\nAB,2\n"},
        {"same file, Ver 2", TemplateKind::ver2, "mac,alias_a\nab,1\nAb,2\n"},
        {"backslash", TemplateKind::ver1, "mac,P35\na\\b,1\n"},
        {"no mac column", TemplateKind::ver2, "MAC,alias_a\n0a1b2c000001,1\n"},
        {"bad element name", TemplateKind::ver1, "mac,1P\n0a1b2c000001,1\n"},
        {"control character, Ver 1", TemplateKind::ver1, "mac,P35\n0a1b2c000001,\x02\n"},
        {"control character, Ver 2", TemplateKind::ver2, "mac,alias_a\n0a1b2c000001,\x02\n"},
        {"control character in a name, Ver 2", TemplateKind::ver2, "mac,a\x03\n0a1b2c000001,1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const CheckJob checked = job(c.kind, c.csv);
        findings(checked);

        RecordingReporter reporter;
        Outcome outcome = Outcome::stopped;
        try {
            if (c.kind == TemplateKind::ver1) {
                Ver1CsvJob run;
                run.template_path = checked.template_path;
                run.csv_path = checked.csv_path;
                run.output.output_folder = out.str();
                outcome = run_ver1_csv(run, reporter);
            } else {
                Ver2Job run;
                run.template_path = checked.template_path;
                run.csv_path = checked.csv_path;
                run.output.output_folder = out.str();
                outcome = run_ver2(run, reporter);
            }
        } catch (const Failure&) {
            outcome = Outcome::stopped;
        }
        bool sound =
            outcome == Outcome::completed && reporter.written.size() == summary.rows &&
            std::set<std::string>(reporter.written.begin(), reporter.written.end()).size() ==
                summary.rows;
        // "cfg.xml" belongs to no device: its row had no MAC.
        if (fs::exists(out / "cfg.xml")) sound = false;
        for (const auto& entry : fs::directory_iterator(out.path())) {
            const std::string bytes = test::read_bytes(entry.path());
            xmlDocPtr doc =
                xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            if (!doc) sound = false;
            xmlFreeDoc(doc);
        }
        EXPECT_EQ(summary.problems == 0, sound) << summary.problems << " problems";
    }
}

}  // namespace
}  // namespace vn
