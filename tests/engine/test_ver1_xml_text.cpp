// Texts a Ver 1 device file cannot hold as XML: refused before that file, naming where they are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bad_input_doc.h"
#include "engine/check.h"
#include "engine/files.h"
#include "engine/generate.h"
#include "engine/mac.h"
#include "engine/ver1_document.h"
#include "engine/xml_template.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

constexpr const char* base_template = "# Account\nP35 = 1000\nP3 = x\n";
constexpr const char* base_csv = "mac,P3\n0a1b2c000001,a\n0a1b2c000002,b\n0a1b2c000003,c\n";
const std::vector<std::string> all_three = {"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml",
                                            "cfg0a1b2c000003.xml"};

enum Runs { csv_only, csv_and_manual, manual_only };

struct Case {
    const char* name;
    Runs runs;
    std::string template_text;
    std::string header;
    std::string csv;
    std::string sip_id_prefix;         // of the manual run, which counts from 1
    std::string error;                 // empty: every device is written
    std::vector<std::string> written;  // by the CSV run
    std::string shown;                 // empty, or what every written file holds, exactly as given
};

const Case cases[] = {
    // A comment of the template or the header.
    {"template comment holding --",
     csv_and_manual,
     "# use -- with care\nP35 = 1000\n",
     "",
     base_csv,
     "",
     "Line 1 of the configuration template: the comment holds \"--\", which an XML comment "
     "cannot hold.",
     {},
     ""},
    {"template comment holding U+0001",
     csv_and_manual,
     "P35 = 1000\n\n# a\x01z\n",
     "",
     base_csv,
     "",
     "Line 3 of the configuration template: the comment holds the character U+0001, which XML "
     "does not allow.",
     {},
     ""},
    {"header holding --",
     csv_and_manual,
     base_template,
     "a -- b",
     base_csv,
     "",
     "The XML header holds \"--\", which an XML comment cannot hold.",
     {},
     ""},
    {"header holding U+000B",
     csv_and_manual,
     base_template,
     "a\vb",
     base_csv,
     "",
     "The XML header holds the character U+000B, which XML does not allow.",
     {},
     ""},
    {"header that is not UTF-8",
     csv_and_manual,
     base_template,
     "caf\xe9",
     base_csv,
     "",
     "The XML header is not valid UTF-8.",
     {},
     ""},
    // A value of the template or the CSV settings file.
    {"template value holding U+0001",
     csv_and_manual,
     "P35 = 1000\nP3 = a\x01z\n",
     "",
     base_csv,
     "",
     "Line 2 of the configuration template: the value of P3 holds the character U+0001, which "
     "XML does not allow.",
     {},
     ""},
    {"template value holding U+FFFF",
     csv_and_manual,
     "P4 = a\xef\xbf\xbfz\nP35 = 1000\n",
     "",
     base_csv,
     "",
     "Line 1 of the configuration template: the value of P4 holds the character U+FFFF, which "
     "XML does not allow.",
     {},
     ""},
    {"CSV value holding U+0001 in row 4",
     csv_only,
     base_template,
     "",
     "mac,P3\n0a1b2c000001,a\n0a1b2c000002,b\n0a1b2c000003,a\x01z\n0a1b2c000004,d\n",
     "",
     "Row 4 of the CSV settings file: the value in column \"P3\" holds the character U+0001, "
     "which XML does not allow.",
     {"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml"},
     ""},
    {"CSV value holding U+FFFE",
     csv_only,
     base_template,
     "",
     "mac,P3\n0a1b2c000001,\xef\xbf\xbe\n",
     "",
     "Row 2 of the CSV settings file: the value in column \"P3\" holds the character U+FFFE, "
     "which XML does not allow.",
     {},
     ""},
    {"CSV value of the column comment holding --",
     csv_only,
     base_template,
     "",
     "mac,comment\n0a1b2c000001,fine\n0a1b2c000002,a -- b\n",
     "",
     "Row 3 of the CSV settings file: the value in column \"comment\" holds \"--\", which an "
     "XML comment cannot hold.",
     {"cfg0a1b2c000001.xml"},
     ""},
    {"CSV MAC holding U+001F",
     csv_only,
     base_template,
     "",
     "mac,P3\n0a1b2c00\x1f"
     "0001,a\n",
     "",
     // Windows cannot name a file after it either, and says so first.
     windows_file_names
         ? mac_file_name_problem("0a1b2c00\x1f"
                                 "0001")
         : "Row 2 of the CSV settings file: the value in column \"mac\" holds the character "
           "U+001F, which XML does not allow.",
     {},
     ""},
    {"SIP User ID Prefix holding U+0001",
     manual_only,
     base_template,
     "",
     "",
     "ext\x01",
     "The SIP User ID Prefix holds the character U+0001, which XML does not allow.",
     {},
     ""},
    // Their harmless neighbours, written exactly as given.
    {"template comment of - alone", csv_and_manual, "#-\nP35 = 1000\n", "", base_csv, "", "",
     all_three, "    <!-- - -->\n"},
    {"template comment ending in -", csv_and_manual, "# floor 2-\nP35 = 1000\n", "", base_csv, "",
     "", all_three, "    <!-- floor 2- -->\n"},
    {"template comment holding a tab", csv_and_manual, "# a\tb\nP35 = 1000\n", "", base_csv, "", "",
     all_three, "    <!-- a\tb -->\n"},
    {"template value holding -- and a tab", csv_and_manual, "P35 = 1000\nP4 = a--\tb\n", "",
     base_csv, "", "", all_three, "    <P4>a--\tb</P4>\n"},
    {"header ending in -", csv_and_manual, base_template, "Site A -", base_csv, "", "", all_three,
     "<!-- Site A - -->\n"},
    {"header of - alone", csv_and_manual, base_template, "-", base_csv, "", "", all_three,
     "<!-- - -->\n"},
    {"CSV value holding -- and a tab",
     csv_only,
     base_template,
     "",
     "mac,P3\n0a1b2c000001,a--\tb\n",
     "",
     "",
     {"cfg0a1b2c000001.xml"},
     "    <P3>a--\tb</P3>\n"},
    {"CSV value of the column comment ending in -",
     csv_only,
     base_template,
     "",
     "mac,comment\n0a1b2c000001,floor 2-\n",
     "",
     "",
     {"cfg0a1b2c000001.xml"},
     "    <!-- floor 2- -->\n"},
    {"CSV quoted value holding a line feed",
     csv_only,
     base_template,
     "",
     "mac,P3\n0a1b2c000001,\"a\nb\"\n",
     "",
     "",
     {"cfg0a1b2c000001.xml"},
     "    <P3>a\nb</P3>\n"},
    {"SIP User ID Prefix holding a tab",
     manual_only,
     base_template,
     "",
     "",
     "ext\t",
     "",
     {},
     "    <P35>ext\t"},
};

class Ver1XmlText : public testing::Test {
protected:
    // Runs the case the way it names, and checks what every run shows and writes.
    void check_run(const Case& c, bool manual) {
        SCOPED_TRACE(manual ? "manual run" : "CSV run");
        test::TempDir dir;
        const fs::path out = dir / "out";
        fs::create_directory(out);
        test::write_bytes(dir / "template.txt", c.template_text);
        test::write_bytes(dir / "settings.csv", c.csv);
        OutputOptions output;
        output.output_folder = out.string();
        output.header = c.header;
        output.line_ending = "\n";

        test::RecordingReporter reporter;
        Outcome outcome;
        if (manual) {
            Ver1ManualJob job;
            job.template_path = (dir / "template.txt").string();
            job.starting_address = "0a1b2c000001";
            job.units = "3";
            job.sip_id_prefix = c.sip_id_prefix;
            job.starting_sip_id = "1";
            job.output = output;
            outcome = run_ver1_manual(job, reporter);
        } else {
            Ver1CsvJob job;
            job.template_path = (dir / "template.txt").string();
            job.csv_path = (dir / "settings.csv").string();
            job.output = output;
            outcome = run_ver1_csv(job, reporter);
        }

        if (c.error.empty()) {
            EXPECT_EQ(outcome, Outcome::completed);
            EXPECT_THAT(reporter.events,
                        testing::Not(testing::Contains(testing::StartsWith("error: "))));
        } else {
            EXPECT_EQ(outcome, Outcome::stopped);
            EXPECT_EQ(reporter.events.back(), "error: " + c.error);
        }
        const std::vector<std::string> expected =
            manual ? (c.error.empty() ? all_three : std::vector<std::string>{}) : c.written;
        EXPECT_EQ(test::list_folder(out), expected);
        for (const std::string& name : test::list_folder(out)) {
            SCOPED_TRACE(name);
            const std::string file = test::read_bytes(out / name);
            const ParsedXml parsed = parse_xml_template(file);
            EXPECT_TRUE(parsed.doc) << parsed.error;
            if (!c.shown.empty()) {
                EXPECT_THAT(file, testing::HasSubstr(c.shown));
            }
        }
    }
};

TEST_F(Ver1XmlText, RefusedWithWhereItIsOrWrittenWellFormed) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runs != manual_only) check_run(c, false);
        if (c.runs != csv_only) check_run(c, true);
    }
}

// docs/bad-input.md has one row for each case above.
TEST(Ver1XmlTextDoc, HasARowForEveryCase) {
    std::vector<std::string> names;
    for (const Case& c : cases)
        names.push_back(std::string("Ver1XmlText.RefusedWithWhereItIsOrWrittenWellFormed: ") +
                        c.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test::documented_cases({"Ver1XmlText"}), names);
}

// The check finds each of them too, with its line or row, every one rather than the first.
TEST(Ver1XmlTextCheck, ListsEveryTextWithItsLineOrRow) {
    test::TempDir dir;
    test::write_bytes(dir / "template.txt",
                      "# use -- with care\nP35 = 1000\n# fine -\nP3 = a\x01z\n");
    test::write_bytes(dir / "settings.csv",
                      "mac,P3,comment\n0a1b2c000001,a,ok -\n0a1b2c000002,b\x02,x--y\n");
    CheckJob job;
    job.template_path = (dir / "template.txt").string();
    job.csv_path = (dir / "settings.csv").string();
    job.header = "a -- b";
    std::vector<std::string> problems;
    check_inputs(job, [&](const Finding& finding) {
        if (finding.severity == Severity::problem) problems.push_back(finding.text);
    });
    // In the run's own words, each of which names where it is.
    EXPECT_THAT(problems, testing::ElementsAre(
                              "Line 1 of the configuration template: the comment holds "
                              "\"--\", which an XML comment cannot hold.",
                              "Line 4 of the configuration template: the value of P3 holds "
                              "the character U+0001, which XML does not allow.",
                              "The XML header holds \"--\", which an XML comment cannot hold.",
                              "Row 3 of the CSV settings file: the value in column \"P3\" "
                              "holds the character U+0002, which XML does not allow.",
                              "Row 3 of the CSV settings file: the value in column "
                              "\"comment\" holds \"--\", which an XML comment cannot hold."));
}

}  // namespace
}  // namespace vn
