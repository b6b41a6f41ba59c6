// Tests of the Ver 2 run and its document edits: re-indentation, serialisation, rows and files.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/generate.h"
#include "engine/mac.h"
#include "engine/ver2_document.h"
#include "engine/xml_template.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::list_folder;
using test::read_bytes;
using test::RecordingReporter;
using test::TempDir;
using test::write_bytes;
using Names = std::vector<std::string>;

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string default_comment = "<!-- Vantrel XML Provisioning Configuration -->\n";

// The template re-indented and written, as a device file would be (without a header comment).
std::string reindented(const std::string& text) {
    ParsedXml parsed = parse_xml_template(text);
    if (!parsed.doc) return "(not read: " + parsed.error + ")";
    reindent(*parsed.doc);
    return serialise_ver2(*parsed.doc, "\n");
}

TEST(Ver2Reindent, TwoSpacesPerLevelAroundChildrenOnly) {
    struct Case {
        const char* label;
        std::string text;
        std::string expected;  // after the declaration
    };
    const Case cases[] = {
        {"tabs", read_bytes(VN_FIXTURES "/ver2/tabs_template.xml"),
         "<vn_provision version=\"1\">\n  <config version=\"2\">\n    <item name=\"a\">1</item>\n"
         "    <group>\n      <item name=\"b\">2</item>\n    </group>\n  </config>\n"
         "</vn_provision>\n"},
        {"four spaces and blank lines",
         "<vn_provision>\n\n    <config>\n        <item name=\"a\">1</item>\n\n    </config>\n"
         "</vn_provision>",
         "<vn_provision>\n  <config>\n    <item name=\"a\">1</item>\n  </config>\n"
         "</vn_provision>\n"},
        {"adjacent elements get a line each",
         "<vn_provision><config><item name=\"a\">1</item><item name=\"b\"/></config>"
         "</vn_provision>",
         "<vn_provision>\n  <config>\n    <item name=\"a\">1</item>\n    <item name=\"b\"/>\n"
         "  </config>\n</vn_provision>\n"},
        {"leaf text kept, white space included",
         "<vn_provision><a>  x  </a><b>   </b><c>\n</c></vn_provision>",
         "<vn_provision>\n  <a>  x  </a>\n  <b>   </b>\n  <c>\n</c>\n</vn_provision>\n"},
        {"comments and processing instructions are children",
         "<vn_provision><!--c--><config><?pi x?></config></vn_provision>",
         "<vn_provision>\n  <!--c-->\n  <config>\n    <?pi x?>\n  </config>\n"
         "</vn_provision>\n"},
        {"mixed content: only the white-space gaps change",
         "<vn_provision><p>Hello <b>you</b> there<i>x</i>   </p></vn_provision>",
         "<vn_provision>\n  <p>Hello <b>you</b> there<i>x</i>\n  </p>\n</vn_provision>\n"},
        {"CDATA is text, never re-indented",
         "<vn_provision><a><![CDATA[  ]]><b/></a></vn_provision>",
         "<vn_provision>\n  <a><![CDATA[  ]]><b/>\n  </a>\n</vn_provision>\n"},
        {"nothing outside the root changes",
         "<!--a--><?p q?><vn_provision><x/></vn_provision><!--z-->",
         "<!--a-->\n<?p q?>\n<vn_provision>\n  <x/>\n</vn_provision>\n<!--z-->\n"},
        {"an empty root stays as it is", "<vn_provision>\n\t</vn_provision>",
         "<vn_provision>\n\t</vn_provision>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string once = reindented(c.text);
        EXPECT_EQ(once, declaration + c.expected);
        EXPECT_EQ(reindented(once), once) << "re-indenting twice changes the result";
    }
}

TEST(Ver2Serialise, DeclarationNamesTheTemplatesEncoding) {
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"UTF-8 in the template's letter case",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>caf\xc3\xa9</r>",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>caf\xc3\xa9</r>\n"},
        {"no declaration gives UTF-8", "<r>caf\xc3\xa9</r>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>caf\xc3\xa9</r>\n"},
        {"ISO-8859-1 is written as UTF-8 and says so",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xe9\">caf\xe9</r>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"\xc3\xa9\">caf\xc3\xa9</r>\n"},
        {"UTF-16 is written as UTF-8 and says so",
         std::string("\xff\xfe<\0r\0>\0\xe9\0<\0/\0r\0>\0", 18),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\xc3\xa9</r>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedXml parsed = parse_xml_template(c.text);
        ASSERT_TRUE(parsed.doc) << parsed.error;
        EXPECT_EQ(serialise_ver2(*parsed.doc, "\n"), c.expected);
    }
}

TEST(Ver2Document, SetTextReplacesOnlyTheTextBeforeTheFirstChild) {
    const ParsedXml parsed = parse_xml_template(
        "<r><a>old<b>keep</b>tail</a><c>&lt;x&gt;<![CDATA[y]]></c><d><!--n-->after</d></r>");
    ASSERT_TRUE(parsed.doc);
    xmlNode* a = first_element_named(*parsed.doc, "a");
    set_element_text(*a, "new & <value>");
    set_element_text(*first_element_named(*parsed.doc, "c"), "z");
    set_element_text(*first_element_named(*parsed.doc, "d"), "front");
    EXPECT_EQ(serialise_ver2(*parsed.doc, "\n"),
              declaration +
                  "<r><a>new &amp; &lt;value&gt;<b>keep</b>tail</a><c>z</c>"
                  "<d>front<!--n-->after</d></r>\n");
    set_element_text(*a, "");
    EXPECT_EQ(a->children->type, XML_ELEMENT_NODE);
}

TEST(Ver2Document, HeaderCommentText) {
    EXPECT_EQ(header_comment_text(""), " Vantrel XML Provisioning Configuration ");
    EXPECT_EQ(header_comment_text("Site A - floor 2-"), " Site A - floor 2- ");
    EXPECT_EQ(header_comment_text("caf\xc3\xa9\tok"), " caf\xc3\xa9\tok ");
    for (const std::string& bad : Names{"a--b", "--", std::string("a\x01"), std::string("a\0b", 3),
                                        std::string("\xef\xbf\xbe"), std::string("\xc3")}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(header_comment_text(bad), Refused);
    }
}

class Ver2Run : public ::testing::Test {
protected:
    Ver2Run() { fs::create_directories(out()); }

    fs::path out() const { return dir.path() / "out"; }

    Ver2Job job_for(const std::string& template_text, const std::string& csv_text) {
        write_bytes(dir / "template.xml", template_text);
        write_bytes(dir / "settings.csv", csv_text);
        Ver2Job job;
        job.template_path = path_to_utf8(dir / "template.xml");
        job.csv_path = path_to_utf8(dir / "settings.csv");
        job.output.output_folder = path_to_utf8(out());
        job.output.line_ending = "\n";
        return job;
    }

    Outcome run(const std::string& template_text, const std::string& csv_text) {
        return run_ver2(job_for(template_text, csv_text), reporter);
    }

    std::string device(const std::string& mac) const {
        return read_bytes(out() / ("cfg" + mac + ".xml"));
    }

    TempDir dir;
    RecordingReporter reporter;
};

const std::string simple_template =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vn_provision version=\"1\">\n"
    "  <config version=\"2\">\n    <item name=\"a\">1</item>\n  </config>\n</vn_provision>\n";

TEST_F(Ver2Run, ExampleByteForByte) {
    for (const std::string& line_ending : Names{"\n", "\r\n"}) {
        SCOPED_TRACE(line_ending == "\n" ? "LF" : "CR LF");
        Ver2Job job;
        job.template_path = VN_FIXTURES "/ver2/example_template.xml";
        job.csv_path = VN_FIXTURES "/ver2/example.csv";
        job.output.output_folder = path_to_utf8(out());
        job.output.line_ending = line_ending;
        RecordingReporter recorder;
        ASSERT_EQ(run_ver2(job, recorder), Outcome::completed);
        EXPECT_EQ(recorder.events, (Names{"clear", "clear"}));
        EXPECT_EQ(recorder.written, (Names{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml"}));
        const auto expected = [&](const char* mac, const char* a, const char* b) {
            return with_line_endings(declaration + default_comment +
                                         "<vn_provision version=\"1\">\n"
                                         "  <mac>" +
                                         mac +
                                         "</mac>\n"
                                         "  <config version=\"2\">\n"
                                         "    <item name=\"alias_a\">" +
                                         a +
                                         "</item>\n"
                                         "    <item name=\"alias_b\">" +
                                         b +
                                         "</item>\n"
                                         "  </config>\n"
                                         "</vn_provision>\n",
                                     line_ending);
        };
        EXPECT_EQ(device("0a1b2c000001"), expected("0A1B2C000001", "10", "20"));
        EXPECT_EQ(device("0a1b2c000002"), expected("0a1b2c000002", "11", "21"));
    }
}

TEST_F(Ver2Run, ShippedExample) {
    Ver2Job job;
    job.template_path = VN_EXAMPLES "/template_ver2.xml";
    job.csv_path = VN_EXAMPLES "/settings_ver2.csv";
    job.output.output_folder = path_to_utf8(out());
    job.output.line_ending = "\n";
    ASSERT_EQ(run_ver2(job, reporter), Outcome::completed);
    EXPECT_EQ(list_folder(out()),
              (Names{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml", "cfg0a1b2c000003.xml"}));
    const std::string third = device("0a1b2c000003");
    EXPECT_NE(third.find("<!-- Account 1 -->\n    <item name=\"account.1.enable\">1</item>"),
              std::string::npos);
    EXPECT_NE(third.find("<item name=\"account.1.display_name\">R&amp;D &lt;lab&gt;</item>"),
              std::string::npos);
    EXPECT_NE(third.find("<mac>0A1B2C000003</mac>"), std::string::npos);
    EXPECT_EQ(third.find("<item name=\"account.1.name\">Office line"), std::string::npos);
}

TEST_F(Ver2Run, TemplateMacElementGetsTheMacAsTyped) {
    const std::string text =
        "<vn_provision version=\"1\"><info><mac>x</mac></info><config version=\"2\"/>"
        "<mac>second</mac></vn_provision>";
    ASSERT_EQ(run(text, "mac,a\n0a1B2c000001,1\nAABBCCDDEEFF,2\n"), Outcome::completed);
    EXPECT_EQ(list_folder(out()), (Names{"cfg0a1b2c000001.xml", "cfgaabbccddeeff.xml"}));
    EXPECT_NE(device("0a1b2c000001").find("<info>\n    <mac>0a1B2c000001</mac>\n  </info>"),
              std::string::npos);
    EXPECT_NE(device("0a1b2c000001").find("<mac>second</mac>"), std::string::npos);
    EXPECT_NE(device("aabbccddeeff").find("<mac>AABBCCDDEEFF</mac>"), std::string::npos);
}

TEST_F(Ver2Run, ItemsFoundUnderAnyConfigElseAppendedInHeaderOrder) {
    const std::string text =
        "<vn_provision version=\"1\">\n  <config version=\"2\">\n    <item name=\"a\">1</item>\n"
        "  </config>\n  <more>\n    <config>\n      <item name=\"second\">s</item>\n"
        "      <item name=\"other\">kept</item>\n    </config>\n  </more>\n"
        "</vn_provision>\n";
    ASSERT_EQ(run(text,
                  "new_z,mac,second,new_b,a\nz1,000000000001,s1,b1,a1\n"
                  "z2,000000000002,s2,,a2\n"),
              Outcome::completed);
    const auto expected = [&](const std::string& mac, const std::string& a,
                              const std::string& second, const std::string& z,
                              const std::string& b) {
        return declaration + default_comment + "<vn_provision version=\"1\">\n  <mac>" + mac +
               "</mac>\n  <config version=\"2\">\n    <item name=\"a\">" + a +
               "</item>\n    <item name=\"new_z\">" + z + "</item>\n    <item name=\"new_b\"" +
               (b.empty() ? "/>" : ">" + b + "</item>") +
               "\n  </config>\n  <more>\n    <config>\n      <item name=\"second\">" + second +
               "</item>\n      <item name=\"other\">kept</item>\n    </config>\n"
               "  </more>\n</vn_provision>\n";
    };
    EXPECT_EQ(device("000000000001"), expected("000000000001", "a1", "s1", "z1", "b1"));
    EXPECT_EQ(device("000000000002"), expected("000000000002", "a2", "s2", "z2", ""));
}

TEST_F(Ver2Run, CommentsAndProcessingInstructionsAroundTheRoot) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<!-- template note -->\n<?app setting?>\n"
        "<vn_provision version=\"1\"><config version=\"2\"/></vn_provision>\n"
        "<!-- trailer --><?end?>\n";
    Ver2Job job = job_for(text, "mac\nab\ncd\n");
    job.output.header = "Site A";
    ASSERT_EQ(run_ver2(job, reporter), Outcome::completed);
    const std::string expected_tail =
        "</mac>\n  <config version=\"2\"/>\n</vn_provision>\n<!-- trailer -->\n<?end?>\n";
    EXPECT_EQ(device("ab"), declaration +
                                "<!-- template note -->\n<?app setting?>\n<!-- Site A -->\n"
                                "<vn_provision version=\"1\">\n  <mac>AB" +
                                expected_tail);
    EXPECT_EQ(device("cd"), declaration +
                                "<!-- template note -->\n<?app setting?>\n<!-- Site A -->\n"
                                "<vn_provision version=\"1\">\n  <mac>cd" +
                                expected_tail);
}

TEST_F(Ver2Run, ValuesAndNamesAreEscapedAndReadBackUnchanged) {
    const std::string text =
        "<vn_provision version=\"1\"><config version=\"2\">"
        "<item name=\"it's &lt;1&gt; &quot;q&quot;\">old</item></config></vn_provision>";
    const std::string value = "a<b>&c\"d'e &amp; \xc3\xa9\r\nline2";
    ASSERT_EQ(run(text,
                  "mac,\"it's <1> \"\"q\"\"\",\"new <&>\"\"'\"\n"
                  "ab,\"a<b>&c\"\"d'e &amp; \xc3\xa9\r\nline2\",x&y\n"),
              Outcome::completed);
    const std::string file = device("ab");
    ParsedXml parsed = parse_xml_template(file);
    ASSERT_TRUE(parsed.doc) << parsed.error << "\n" << file;
    const auto text_of = [](xmlNode* node) {
        xmlChar* content = xmlNodeGetContent(node);
        std::string result = reinterpret_cast<const char*>(content);
        xmlFree(content);
        return result;
    };
    xmlNode* first = first_element_named(*parsed.doc, "item");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(text_of(first), value);
    xmlNode* appended = next_element(first);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(text_of(appended), "x&y");
    xmlChar* name = xmlGetNoNsProp(appended, reinterpret_cast<const xmlChar*>("name"));
    EXPECT_STREQ(reinterpret_cast<const char*>(name), "new <&>\"'");
    xmlFree(name);
}

TEST_F(Ver2Run, RowChecksStopWithTheirMessage) {
    struct Case {
        const char* label;
        std::string csv;
        std::string message;
        Names written;
    };
    const Case cases[] = {
        {"no mac column",
         "a,MAC\n1,000000000001\n",
         "Row 2 in CSV file has no MAC address. Please add a MAC address for it and retry.",
         {}},
        {"\"mac\" with spaces is not the mac column",
         " mac ,a\n000000000001,1\n",
         "Row 2 in CSV file has no MAC address. Please add a MAC address for it and retry.",
         {}},
        {"empty lines and a quoted field over lines are counted once",
         "mac,a\n000000000001,1\n\n000000000002,\"x\ny\nz\"\n\n\n,3\n000000000004,4\n",
         "Row 4 in CSV file has no MAC address. Please add a MAC address for it and retry.",
         {"cfg000000000001.xml", "cfg000000000002.xml"}},
        {"rows of only commas are skipped, the row after them counted on",
         "mac,a\n000000000001,1\n,\n\"\",\n,3\n",
         "Row 3 in CSV file has no MAC address. Please add a MAC address for it and retry.",
         {"cfg000000000001.xml"}},
        {"text under a nameless column",
         "mac,a,\n000000000001,1,\n000000000002,2, \n",
         "Column 3 of the CSV settings file has no name, but row 3 holds text in it. Please give "
         "the column its name or empty it.",
         {"cfg000000000001.xml"}},
        {"slash in the MAC",
         "mac\n000000000001\n00/01\n",
         mac_file_name_problem("00/01"),
         {"cfg000000000001.xml"}},
        {"backslash in the MAC", "mac\n..\\x\n", mac_file_name_problem("..\\x"), {}},
        {"NUL in the MAC",
         std::string("mac\nab\nc\0d\n", 11),
         mac_file_name_problem(std::string("c\0d", 3)),
         {"cfgab.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir fresh;
        Ver2Job job = job_for(simple_template, c.csv);
        job.output.output_folder = fresh.str();
        RecordingReporter recorder;
        EXPECT_EQ(run_ver2(job, recorder), Outcome::stopped);
        EXPECT_EQ(recorder.events, (Names{"clear", "error: " + c.message}));
        EXPECT_EQ(list_folder(fresh.path()), c.written);
    }
}

TEST_F(Ver2Run, SpreadsheetLeftoversAreNoDevices) {
    // A trailing comma on every line and lines of only commas at the end, as exports give.
    ASSERT_EQ(run(simple_template, "mac,a,\r\n000000000001,1,\r\n000000000002,2,\r\n,,\r\n,,\r\n"),
              Outcome::completed);
    EXPECT_EQ(list_folder(out()), (Names{"cfg000000000001.xml", "cfg000000000002.xml"}));
    EXPECT_EQ(test::read_bytes(out() / "cfg000000000002.xml").find("name=\"\""), std::string::npos);
}

TEST_F(Ver2Run, MacLosesTheSpaceAroundItAndEqualMacsStopAtTheLaterRow) {
    ASSERT_EQ(run(simple_template, "mac,a\n\" ab \",1\n\" ax\",2\nAB\t,3\n"), Outcome::stopped);
    EXPECT_EQ(list_folder(out()), (Names{"cfgab.xml", "cfgax.xml"}));
    EXPECT_NE(device("ax").find("<mac>ax</mac>"), std::string::npos);
    EXPECT_NE(device("ab").find("<mac>AB</mac>"), std::string::npos);  // inserted by row 2
    EXPECT_NE(device("ab").find("<item name=\"a\">1</item>"), std::string::npos);
    EXPECT_EQ(reporter.events.back(),
              "error: Rows 2 and 4 in CSV file have the same MAC address \"AB\", so both would "
              "write cfgab.xml. Please correct one of them and retry.");
    // A MAC of white space only is no MAC.
    EXPECT_EQ(run(simple_template, "mac,a\n\" \t\",1\n"), Outcome::stopped);
    EXPECT_EQ(reporter.events.back(),
              "error: Row 2 in CSV file has no MAC address. Please add a MAC address for it and "
              "retry.");
}

TEST_F(Ver2Run, TemplateAndStructureChecksComeFirst) {
    const std::string duplicates_and_wrong_root =
        "<other><config><item name=\"x\"/><item name=\"x\"/></config></other>";
    EXPECT_EQ(run(duplicates_and_wrong_root, "mac\nab\n"), Outcome::stopped);
    ASSERT_EQ(reporter.events.size(), 3u);
    EXPECT_EQ(reporter.events[0], "clear");
    EXPECT_EQ(reporter.events[1].rfind("report: Error: XML Template Validation Failed\n"
                                       "Found duplicate item names in the XML template:",
                                       0),
              0u);
    EXPECT_EQ(reporter.events[2],
              "error: XML template validation failed. Please check the error message above.");

    reporter.events.clear();
    EXPECT_EQ(run("<vn_provision version=\"1\"><a/></vn_provision>", "mac\nab\n"),
              Outcome::stopped);
    EXPECT_EQ(reporter.events, (Names{"clear", "error: " + std::string(msg::no_config)}));
    EXPECT_TRUE(list_folder(out()).empty());
}

TEST_F(Ver2Run, NoCsvFileAndNoRows) {
    Ver2Job job = job_for(simple_template, "mac,a\n");
    job.csv_path.clear();
    EXPECT_EQ(run_ver2(job, reporter), Outcome::stopped);
    EXPECT_EQ(reporter.events, (Names{"error: Please set csv file."}));
    for (const std::string& csv : Names{"mac,a\n", ""}) {
        RecordingReporter recorder;
        EXPECT_EQ(run_ver2(job_for(simple_template, csv), recorder), Outcome::completed);
        EXPECT_EQ(recorder.events, (Names{"clear", "clear"}));
    }
    EXPECT_TRUE(list_folder(out()).empty());
}

TEST_F(Ver2Run, HeaderThatNoCommentCanHoldStopsBeforeAnyFile) {
    for (const std::string& header : Names{"a--b", std::string("bell\x07")}) {
        SCOPED_TRACE(header);
        Ver2Job job = job_for(simple_template, "mac\nab\n");
        job.output.header = header;
        RecordingReporter recorder;
        EXPECT_EQ(run_ver2(job, recorder), Outcome::stopped);
        ASSERT_EQ(recorder.events.size(), 2u);
        EXPECT_EQ(recorder.events[1].rfind("error: The XML header holds ", 0), 0u)
            << recorder.events[1];
        ASSERT_EQ(recorder.problems.size(), 1u);
        EXPECT_EQ(recorder.problems[0].rule, Rule::xml_header);
        EXPECT_TRUE(list_folder(out()).empty());
    }
}

TEST_F(Ver2Run, CharacterXmlDoesNotAllowStopsTheRunAndEarlierFilesStay) {
    struct Case {
        const char* label;
        std::string csv;
        Names written;
        std::string error;  // control characters in a column's name by their code point
    };
    const Case cases[] = {
        {"control character in a field",
         "mac,a\nab,1\ncd,x\x01y\n",
         {"cfgab.xml"},
         "Row 3 of the CSV settings file: the value in column \"a\" holds the character U+0001, "
         "which XML does not allow."},
        {"control character in a new column's name",
         "mac,b\x1b\nab,1\n",
         {},
         "The CSV column \"bU+001B\" holds the character U+001B, which XML does not allow, so it "
         "cannot name an item of the device files."},
        {"control characters in the name and the value of a new column",
         "mac,c\x7f\nab,\x02\n",
         {},
         "Row 2 of the CSV settings file: the value in column \"cU+007F\" holds the character "
         "U+0002, which XML does not allow."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir fresh;
        Ver2Job job = job_for(simple_template, c.csv);
        job.output.output_folder = fresh.str();
        RecordingReporter recorder;
        EXPECT_EQ(run_ver2(job, recorder), Outcome::stopped);
        ASSERT_EQ(recorder.events.size(), 2u);
        EXPECT_EQ(recorder.events[0], "clear");
        EXPECT_EQ(recorder.events[1], "error: " + c.error);
        EXPECT_EQ(list_folder(fresh.path()), c.written);
    }
}

TEST_F(Ver2Run, EncryptedCopyForEveryDevice) {
    Ver2Job job = job_for(simple_template, "mac,a\nab,1\ncd,2\n");
    job.output.encrypt = true;
    job.output.password = "secret";
    ASSERT_EQ(run_ver2(job, reporter), Outcome::completed);
    EXPECT_EQ(list_folder(out() / "encrypted"), (Names{"cfgab.xml", "cfgcd.xml"}));
    EXPECT_EQ(read_bytes(out() / "encrypted" / "cfgab.xml").rfind("Salted__", 0), 0u);
}

// An external entity in a template is never loaded: its target never reaches a device file.
TEST_F(Ver2Run, ExternalEntitiesAreNotLoaded) {
    const fs::path secret = dir / "secret.txt";
    write_bytes(secret, "TOP-SECRET-CONTENT");
    // file:///C:/... for a Windows path, file:///tmp/... for a Linux one.
    std::string target = path_to_utf8(secret);
    std::replace(target.begin(), target.end(), '\\', '/');
    const std::string url = (target.front() == '/' ? "file://" : "file:///") + target;
    const std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE vn_provision [\n"
        "  <!ENTITY xxe SYSTEM \"" +
        url +
        "\">\n"
        "  <!ENTITY % pe SYSTEM \"" +
        url +
        "\">\n  %pe;\n]>\n"
        "<vn_provision version=\"1\"><config version=\"2\">"
        "<item name=\"a\">&xxe;</item><item name=\"b\">&xxe;</item></config></vn_provision>\n";
    ASSERT_EQ(run(text, "mac,a\nab,1\n"), Outcome::completed);
    const std::string file = device("ab");
    EXPECT_EQ(file.find("TOP-SECRET"), std::string::npos) << file;
    EXPECT_NE(file.find("<item name=\"a\">1</item>"), std::string::npos) << file;
    EXPECT_NE(file.find("<item name=\"b\">&xxe;</item>"), std::string::npos) << file;
}

TEST_F(Ver2Run, BillionLaughsTemplateIsRefused) {
    std::string entities = "<!ENTITY l0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        entities += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) entities += "&l" + std::to_string(level - 1) + ";";
        entities += "\">";
    }
    const std::string text = "<!DOCTYPE vn_provision [" + entities +
                             "]><vn_provision version=\"1\"><config version=\"2\">"
                             "<item name=\"a\">&l9;</item></config></vn_provision>";
    EXPECT_EQ(run(text, "mac\nab\n"), Outcome::stopped);
    ASSERT_EQ(reporter.events.size(), 3u);
    EXPECT_EQ(reporter.events[1].rfind("report: Error: XML Template Validation Failed\n"
                                       "XML format error in template file:",
                                       0),
              0u);
    EXPECT_TRUE(list_folder(out()).empty());
}

}  // namespace
}  // namespace vn
