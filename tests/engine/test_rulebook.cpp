// Tests of the one rulebook: each rule's bad input gives the same rule and the same words in the
// Ver 1 run, the Ver 2 run (where the rule applies) and the check.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/check.h"
#include "engine/generate.h"
#include "test_util.h"

namespace vn {
namespace {

using test::RecordingReporter;
using test::TempDir;
using test::write_bytes;

const std::string txt_template = "# phones\nP35 = 1000\nP3 = office\n";
const std::string xml_template =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vn_provision version=\"1\">\n"
    "  <config version=\"2\">\n    <item name=\"P3\">office</item>\n  </config>\n"
    "</vn_provision>\n";

enum class Applies { both, ver1, ver2 };

struct RuleCase {
    const char* name;
    Rule rule;
    Applies applies = Applies::both;
    std::string csv;
    std::string header = "";         // the run's header comment text
    std::string template_text = "";  // empty: the version's good template
    std::string words = "";          // the window's words; empty: the case checks the rule only
    std::size_t files = 0;           // device files the run completes before it stops
};

const std::vector<RuleCase> cases = {
    {"a header no comment can hold", Rule::xml_header, Applies::both, "mac,P3\n0a1b2c000001,x\n",
     "a -- b", "", "The XML header holds \"--\", which an XML comment cannot hold."},
    {"a value XML cannot hold", Rule::csv_value, Applies::both,
     "mac,P3\n0a1b2c000001,x\n0a1b2c000002,bell\a\n", "", "",
     "Row 3 of the CSV settings file: the value in column \"P3\" holds the character U+0007, "
     "which XML does not allow.",
     1},
    {"text under a nameless column", Rule::nameless_column, Applies::both,
     "mac,P3,\n0a1b2c000001,x,\n0a1b2c000002,y,z\n", "", "",
     "Column 3 of the CSV settings file has no name, but row 3 holds text in it. Please give the "
     "column its name or empty it.",
     1},
    {"a row without a MAC", Rule::empty_mac, Applies::both, "mac,P3\n0a1b2c000001,x\n,y\n", "", "",
     "Row 3 in CSV file has no MAC address. Please add a MAC address for it and retry.", 1},
    {"no column mac", Rule::no_mac_column, Applies::both, "MAC,P3\n0a1b2c000001,x\n", "", "",
     "Row 2 in CSV file has no MAC address. Please add a MAC address for it and retry."},
    {"a MAC that cannot name a file", Rule::mac_file_name, Applies::both,
     "mac,P3\n0a1b2c000001,x\nab/cd,y\n", "", "",
     "The MAC address \"ab/cd\" cannot name a device file: it holds a slash, a backslash or a "
     "NUL character.",
     1},
    {"a MAC twice", Rule::duplicate_mac, Applies::both,
     "mac,P3\n0a1b2c000001,x\n0a1b2c000002,y\n0A:1B:2C:00:00:01,z\n", "", "",
     "Rows 2 and 4 in CSV file have the same MAC address \"0A1B2C000001\", so both would write "
     "cfg0a1b2c000001.xml. Please correct one of them and retry.",
     2},
    {"a CSV file that is not UTF-8", Rule::csv_not_utf8, Applies::both,
     "mac,P3\n0a1b2c000001,x\n0a1b2c000002,caf\xE9\n", "", "", "", 1},
    {"a quote that never closes", Rule::csv_open_quote, Applies::both,
     "mac,P3\n0a1b2c000001,\"x\n0a1b2c000002,y\n"},
    {"a Ver 1 column that is no element name", Rule::column_element_name, Applies::ver1,
     "mac,P 3\n0a1b2c000001,x\n", "", "",
     "The CSV column \"P 3\" is not a valid XML element name, so it cannot become a setting of "
     "the device files."},
    {"a Ver 2 column XML cannot hold", Rule::column_name_text, Applies::ver2,
     "mac,b\x1b\n0a1b2c000001,x\n", "", "",
     "The CSV column \"bU+001B\" holds the character U+001B, which XML does not allow, so it "
     "cannot name an item of the device files."},
    {"a template comment no comment can hold", Rule::template_text, Applies::ver1,
     "mac,P3\n0a1b2c000001,x\n", "", "# a -- b\nP35 = 1\n",
     "Line 1 of the configuration template: the comment holds \"--\", which an XML comment "
     "cannot hold."},
    {"a TXT template defining a P name twice", Rule::template_duplicates, Applies::ver1,
     "mac,P3\n0a1b2c000001,x\n", "", "P35 = 1\nP35 = 2\n"},
    {"a TXT template that is not UTF-8", Rule::template_not_utf8, Applies::ver1,
     "mac,P3\n0a1b2c000001,x\n", "", "P35 = caf\xE9\n"},
    {"an XML document given as TXT template", Rule::template_is_xml, Applies::ver1,
     "mac,P3\n0a1b2c000001,x\n", "", xml_template,
     "The configuration template looks like an XML document, not a TXT template: select Ver 2 "
     "XML Template for it."},
    {"an XML template repeating an item", Rule::xml_template_invalid, Applies::ver2,
     "mac,P3\n0a1b2c000001,x\n", "",
     "<vn_provision version=\"1\"><config version=\"2\"><item name=\"a\"/><item name=\"a\"/>"
     "</config></vn_provision>"},
    {"an XML template without its config", Rule::xml_template_structure, Applies::ver2,
     "mac,P3\n0a1b2c000001,x\n", "", "<vn_provision version=\"1\"><a/></vn_provision>",
     "XML template does not include the \"config\" tag, please check it is a valid template."},
};

// What a run and the check found for one case and one version.
struct Found {
    Outcome outcome = Outcome::completed;
    std::optional<Finding> stopped_by;
    std::size_t files = 0;
    std::vector<Finding> check_problems;
};

Found run_both(const RuleCase& c, TemplateKind kind) {
    TempDir dir;
    const bool ver1 = kind == TemplateKind::ver1;
    const auto template_file = dir / (ver1 ? "t.txt" : "t.xml");
    write_bytes(template_file, !c.template_text.empty() ? c.template_text
                               : ver1                   ? txt_template
                                                        : xml_template);
    write_bytes(dir / "s.csv", c.csv);
    std::filesystem::create_directory(dir / "out");

    Found found;
    RecordingReporter reporter;
    OutputOptions output;
    output.output_folder = (dir / "out").string();
    output.header = c.header;
    found.outcome =
        ver1 ? run_ver1_csv({template_file.string(), (dir / "s.csv").string(), output}, reporter)
             : run_ver2({template_file.string(), (dir / "s.csv").string(), output}, reporter);
    if (!reporter.problems.empty()) found.stopped_by = reporter.problems.back();
    found.files = test::list_folder(dir / "out").size();

    CheckJob job;
    job.kind = kind;
    job.template_path = template_file.string();
    job.csv_path = (dir / "s.csv").string();
    job.header = c.header;
    check_inputs(job, [&](const Finding& finding) {
        if (finding.severity == Severity::problem) found.check_problems.push_back(finding);
    });
    return found;
}

TEST(Rulebook, EachRuleHasOneIdAndOneWordingInTheRunsAndTheCheck) {
    for (const RuleCase& c : cases) {
        for (const TemplateKind kind : {TemplateKind::ver1, TemplateKind::ver2}) {
            if ((c.applies == Applies::ver1 && kind != TemplateKind::ver1) ||
                (c.applies == Applies::ver2 && kind != TemplateKind::ver2))
                continue;
            SCOPED_TRACE(std::string(c.name) +
                         (kind == TemplateKind::ver1 ? ", Ver 1" : ", Ver 2"));
            const Found found = run_both(c, kind);
            // The run stops at the rule, after the devices before it.
            EXPECT_EQ(found.outcome, Outcome::stopped);
            ASSERT_TRUE(found.stopped_by);
            EXPECT_EQ(found.stopped_by->rule, c.rule);
            EXPECT_EQ(found.stopped_by->severity, Severity::problem);
            EXPECT_EQ(found.files, c.files);
            if (!c.words.empty()) {
                EXPECT_EQ(found.stopped_by->text, c.words);
            }
            // The check finds the same rule, in the same words, and nothing else.
            ASSERT_EQ(found.check_problems.size(), 1u);
            EXPECT_EQ(found.check_problems[0].rule, c.rule);
            EXPECT_EQ(found.check_problems[0].text, found.stopped_by->text);
            EXPECT_EQ(found.check_problems[0].report_title, found.stopped_by->report_title);
        }
    }
}

// Whichever version runs, a rule that both apply gives the same words.
TEST(Rulebook, RulesOfBothVersionsSayTheSameWords) {
    for (const RuleCase& c : cases) {
        if (c.applies != Applies::both) continue;
        SCOPED_TRACE(c.name);
        const Found ver1 = run_both(c, TemplateKind::ver1);
        const Found ver2 = run_both(c, TemplateKind::ver2);
        ASSERT_TRUE(ver1.stopped_by && ver2.stopped_by);
        // The CSV file's name differs only by the folder each run was given.
        if (c.rule == Rule::csv_not_utf8 || c.rule == Rule::csv_open_quote) continue;
        EXPECT_EQ(ver1.stopped_by->text, ver2.stopped_by->text);
    }
}

}  // namespace
}  // namespace vn
