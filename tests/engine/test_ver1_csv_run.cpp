// Tests of the Ver 1 run from a CSV settings file: merging rows, device files and stops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/generate.h"
#include "engine/mac.h"
#include "engine/txt_template.h"
#include "engine/xml_template.h"
#include "test_util.h"

namespace vn {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The document's lines from "  <config" to the end, for checks of the setting lines.
std::string settings_of(const std::string& document) {
    const std::string start_tag = "  <config version=\"1\">\n";
    const std::size_t start = document.find(start_tag);
    return start == std::string::npos ? "" : document.substr(start + start_tag.size());
}

class Ver1CsvRun : public testing::Test {
protected:
    Ver1CsvRun() {
        std::filesystem::create_directory(dir / "out");
        job.template_path = (dir / "template.txt").string();
        job.csv_path = (dir / "settings.csv").string();
        job.output.output_folder = (dir / "out").string();
        job.output.line_ending = "\n";
    }

    Outcome run(const std::string& template_bytes, const std::string& csv_bytes) {
        test::write_bytes(dir / "template.txt", template_bytes);
        test::write_bytes(dir / "settings.csv", csv_bytes);
        return run_ver1_csv(job, reporter);
    }
    std::vector<std::string> files() const { return test::list_folder(dir / "out"); }
    std::string file(const std::string& name) const { return test::read_bytes(dir / "out" / name); }

    test::TempDir dir;
    Ver1CsvJob job;
    test::RecordingReporter reporter;
};

TEST_F(Ver1CsvRun, WorkedExampleByteForByte) {
    EXPECT_EQ(run("# Account 1\nP35 = 1000\n\nP36=a<b\nP271 = 1\n",
                  "mac,P35,P3\n0A1B2C000001,2001,x&y\n"),
              Outcome::completed);
    EXPECT_EQ(files(), std::vector<std::string>{"cfg0a1b2c000001.xml"});
    EXPECT_EQ(file("cfg0a1b2c000001.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<!-- Vantrel XML Provisioning Configuration -->\n"
              "<vn_provision version=\"1\">\n"
              "<mac>0A1B2C000001</mac>\n"
              "  <config version=\"1\">\n"
              "    <!-- Account 1 -->\n"
              "    <P35>2001</P35>\n"
              "\n"
              "    <P36>a&lt;b</P36>\n"
              "    <P271>1</P271>\n"
              "    <P3>x&amp;y</P3>\n"
              "\n"
              "  </config>\n"
              "</vn_provision>\n");
    EXPECT_THAT(reporter.events, ElementsAre("clear", "clear"));
    EXPECT_THAT(reporter.written, ElementsAre("cfg0a1b2c000001.xml"));
    EXPECT_EQ(reporter.sign, 1);
}

TEST_F(Ver1CsvRun, AppendedColumnsKeepTheirPlaceForEveryRow) {
    std::string template_bytes;
    for (int line = 1; line <= 40; ++line)
        template_bytes += line == 10 ? "P35 = 1000\n" : "P" + std::to_string(100 + line) + " = t\n";
    job.output.header = "My header";
    ASSERT_EQ(run(template_bytes,
                  "mac,P35,P9001,P9002\n"
                  "000000000001,a1,b1,c1\n"
                  "000000000002,a2,b2,c2\n"
                  "000000000003,a3\n"),
              Outcome::completed);
    ASSERT_EQ(files(), (std::vector<std::string>{"cfg000000000001.xml", "cfg000000000002.xml",
                                                 "cfg000000000003.xml"}));
    const struct {
        const char* name;
        const char* p35;
        const char* tail;
    } devices[] = {
        {"cfg000000000001.xml", "a1", "    <P9001>b1</P9001>\n    <P9002>c1</P9002>\n"},
        {"cfg000000000002.xml", "a2", "    <P9001>b2</P9001>\n    <P9002>c2</P9002>\n"},
        {"cfg000000000003.xml", "a3", "    <P9001></P9001>\n    <P9002></P9002>\n"},
    };
    for (const auto& device : devices) {
        SCOPED_TRACE(device.name);
        const std::string document = file(device.name);
        EXPECT_THAT(document, testing::StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                                  "<!-- My header -->\n"));
        std::string expected;
        for (int line = 1; line <= 40; ++line) {
            expected += line == 10 ? "    <P35>" + std::string(device.p35) + "</P35>\n"
                                   : "    <P" + std::to_string(100 + line) + ">t</P" +
                                         std::to_string(100 + line) + ">\n";
        }
        expected += std::string(device.tail) + "\n  </config>\n</vn_provision>\n";
        EXPECT_EQ(settings_of(document), expected);
    }
}

TEST_F(Ver1CsvRun, MergeOfColumns) {
    const struct {
        const char* name;
        std::string template_bytes;
        std::string csv;
        std::string settings;  // setting lines of the one device file "cfgm.xml"
    } cases[] = {
        {"comment and blank columns with template lines", "# first\n\n# second\nP1=a\n",
         "mac,comment,blank\nm,new <c>,x\n",
         "    <!-- new &lt;c&gt; -->\n\n    <!-- second -->\n    <P1>a</P1>\n"},
        {"comment and blank columns without template lines", "P1=a\n", "mac,comment,blank\nm,c,x\n",
         "    <P1>a</P1>\n    <!-- c -->\n\n"},
        {"repeated column takes the later field", "P1=a\n", "mac,P1,P2,P1\nm,first,two,second\n",
         "    <P1>second</P1>\n    <P2>two</P2>\n"},
        {"escaping and empty fields", "P1=a\nP2=b\n", "mac,P1,P2,P3\nm,\"<&>'\"\"\",,\n",
         "    <P1>&lt;&amp;&gt;&apos;&quot;</P1>\n    <P2></P2>\n    <P3></P3>\n"},
        {"a field with an entity is escaped again", "P1=a\n", "mac,P1\nm,&amp;\n",
         "    <P1>&amp;amp;</P1>\n"},
        {"lower-case p column is a key of its own", "P1=a\n", "mac,p1\nm,x\n",
         "    <P1>a</P1>\n    <p1>x</p1>\n"},
        {"mac column anywhere, extra fields ignored", "P1=a\n", "P1,mac\nz,m,extra,more\n",
         "    <P1>z</P1>\n"},
        {"UTF-8 values kept", "P1=a\n", "mac,P1\nm,Grüße\n", "    <P1>Grüße</P1>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "out" / "cfgm.xml");
        reporter.events.clear();
        EXPECT_EQ(run(c.template_bytes, c.csv), Outcome::completed);
        EXPECT_EQ(files(), std::vector<std::string>{"cfgm.xml"});
        EXPECT_EQ(settings_of(file("cfgm.xml")), c.settings + "\n  </config>\n</vn_provision>\n");
        // The file is named after the text as it stands, and the run says so when it is done.
        EXPECT_THAT(reporter.events,
                    ElementsAre("clear", "clear",
                                "warning: 1 device file is named by a text that is not a MAC: "
                                "row 2 (cfgm.xml)."));
    }
}

TEST_F(Ver1CsvRun, MacTextNamesTheFile) {
    const struct {
        const char* name;
        std::string csv;
        std::vector<std::string> files;
        std::string file;
        std::string mac_line;
        std::string p1;
    } cases[] = {
        {"rows of only commas hold no device",
         "P1,mac\n,\n1,m\n,\r\n,\r\n",
         {"cfgm.xml"},
         "cfgm.xml",
         "<mac>m</mac>",
         "1"},
        {"a trailing comma on every line: the nameless column is ignored",
         "mac,P1,\nm,x,\n",
         {"cfgm.xml"},
         "cfgm.xml",
         "<mac>m</mac>",
         "x"},
        {"upper case: file name lower, element as typed",
         "mac,P1\n0A1B2C00000F,x\n",
         {"cfg0a1b2c00000f.xml"},
         "cfg0a1b2c00000f.xml",
         "<mac>0A1B2C00000F</mac>",
         "x"},
        {"white space around the MAC is dropped",
         "mac,P1\n\" ab\t\",x\n",
         {"cfgab.xml"},
         "cfgab.xml",
         "<mac>ab</mac>",
         "x"},
        {"MAC escaped in the element",
         "mac,P1\na&b,x\n",
         {"cfga&b.xml"},
         "cfga&b.xml",
         "<mac>a&amp;b</mac>",
         "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : files()) std::filesystem::remove(dir / "out" / name);
        EXPECT_EQ(run("P1=t\n", c.csv), Outcome::completed);
        EXPECT_EQ(files(), c.files);
        const std::string document = file(c.file);
        EXPECT_THAT(document, HasSubstr("\n" + c.mac_line + "\n"));
        EXPECT_THAT(document, HasSubstr("\n    <P1>" + c.p1 + "</P1>\n"));
    }
}

TEST_F(Ver1CsvRun, NoDataRowsCompletesWithoutFiles) {
    for (const char* csv :
         {"", "mac,P1\n", "mac,P1", "mac,P1\n\n\r\n\n", "\n", "MAC,P1\n", "MAC,x y\n"}) {
        SCOPED_TRACE(csv);
        reporter.events.clear();
        EXPECT_EQ(run("P1=a\n", csv), Outcome::completed);
        EXPECT_THAT(files(), IsEmpty());
        EXPECT_THAT(reporter.events, ElementsAre("clear", "clear"));
    }
}

TEST_F(Ver1CsvRun, HeaderWithoutMacColumnStopsAtTheFirstRow) {
    for (const char* header : {"MAC,P1", " mac,P1", "mac ,P1", "P1", ""}) {
        SCOPED_TRACE(header);
        reporter = test::RecordingReporter();
        EXPECT_EQ(run("P1=a\n", std::string(header) + "\n0a1b2c000001,x\n"), Outcome::stopped);
        EXPECT_THAT(files(), IsEmpty());
        // The Ver 2 run's words for the same rule: the first row has no MAC.
        EXPECT_THAT(reporter.events,
                    ElementsAre("clear",
                                "error: Row 2 in CSV file has no MAC address. Please add "
                                "a MAC address for it and retry."));
        ASSERT_EQ(reporter.problems.size(), 1u);
        EXPECT_EQ(reporter.problems[0].rule, Rule::no_mac_column);
    }
}

TEST_F(Ver1CsvRun, MacThatCannotNameAFileStopsTheRun) {
    for (const std::string& mac :
         std::vector<std::string>{"a/b", "a\\b", "../x", std::string("ab\0cd", 5)}) {
        SCOPED_TRACE(mac);
        for (const std::string& name : files()) std::filesystem::remove(dir / "out" / name);
        reporter.events.clear();
        EXPECT_EQ(run("P1=a\n", "mac,P1\nfirst,1\n\"" + mac + "\",2\nlast,3\n"), Outcome::stopped);
        EXPECT_EQ(files(), std::vector<std::string>{"cfgfirst.xml"});
        EXPECT_THAT(reporter.events, ElementsAre("clear", "error: " + mac_file_name_problem(mac)));
        EXPECT_THAT(reporter.written, testing::Contains("cfgfirst.xml"));
        EXPECT_FALSE(mac_file_name_problem(mac).empty());
    }
    EXPECT_TRUE(test::list_folder(dir.path()).size() == 3);  // nothing escaped the folder
}

TEST_F(Ver1CsvRun, MacWindowsCannotUseInAFileNameStopsTheRunThereOnly) {
    EXPECT_EQ(run("P1=a\n", "mac,P1\nfirst,1\n\"0a1b:2c*\",2\nlast,3\n"),
              test::on_windows ? Outcome::stopped : Outcome::completed);
    if (test::on_windows) {
        // Stopped before the MAC's file, the earlier file complete.
        EXPECT_EQ(files(), std::vector<std::string>{"cfgfirst.xml"});
        EXPECT_THAT(reporter.events,
                    ElementsAre("clear",
                                "error: The MAC address \"0a1b:2c*\" cannot name a "
                                "device file on Windows: it holds a colon, *, ?, \", <, "
                                ">, | or a control character."));
        EXPECT_THAT(file("cfgfirst.xml"), HasSubstr("</vn_provision>\n"));
    } else {
        EXPECT_EQ(files(),
                  (std::vector<std::string>{"cfg0a1b:2c*.xml", "cfgfirst.xml", "cfglast.xml"}));
    }
}

TEST_F(Ver1CsvRun, ColumnThatIsNoElementNameStopsBeforeAnyFile) {
    const struct {
        const char* header;
        const char* shown;
    } cases[] = {
        {"mac,x y", "x y"},
        {"mac,1abc", "1abc"},
        {"mac,a<b", "a<b"},
        {"mac,P1,P 2", "P 2"},
        {"\"P\n1\",mac", "PU+000A1"},  // control characters by their code point
        // A colon makes a namespace prefix that the device file declares nowhere.
        {"mac,ns:name", "ns:name"},
        {"mac,:P1", ":P1"},
        {"mac,-P1", "-P1"},
        {"mac,P\xC2\xB7\xE2\x80\xBF,\xC2\xB7P", "\xC2\xB7P"},  // U+00B7 only after the start
        {"mac,P\xC3\x97", "P\xC3\x97"},                        // U+00D7 is no name character
        {"mac,P\xEF\xBF\xBF", "P\xEF\xBF\xBF"},                // U+FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        reporter.events.clear();
        EXPECT_EQ(run("P1=a\n", std::string(c.header) + "\nm,1,2,3\n"), Outcome::stopped);
        EXPECT_THAT(files(), IsEmpty());
        EXPECT_THAT(reporter.events,
                    ElementsAre("clear", "error: The CSV column \"" + std::string(c.shown) +
                                             "\" is not a valid XML element name, so it cannot "
                                             "become a setting of the device files."));
    }
}

TEST_F(Ver1CsvRun, RowWithoutMacOrWithTextUnderANamelessColumnStopsThere) {
    const struct {
        const char* name;
        std::string csv;
        std::string error;
    } cases[] = {
        {"empty MAC", "mac,P1\nfirst,1\n,2\nlast,3\n",
         "Row 3 in CSV file has no MAC address. Please add a MAC address for it and retry."},
        {"text under the nameless last column", "mac,P1,\nfirst,1,\n\nsecond,2,x\nlast,3,\n",
         "Column 3 of the CSV settings file has no name, but row 3 holds text in it. Please give "
         "the column its name or empty it."},
        {"the MAC of an earlier row in other case",
         "mac,P1\nfirst,1\n0a1b2c000001,2\n\n0A1B2C000001,3\n",
         "Rows 3 and 4 in CSV file have the same MAC address \"0A1B2C000001\", so both would "
         "write cfg0a1b2c000001.xml. Please correct one of them and retry."},
        {"the same MAC text twice", "mac,P1\nfirst,1\nab,2\nFIRST,3\n",
         "Rows 2 and 4 in CSV file have the same MAC address \"FIRST\", so both would write "
         "cfgfirst.xml. Please correct one of them and retry."},
        {"text under a nameless column between two named ones",
         "mac,,P1,\nfirst,,1,\nsecond,y,2,\n",
         "Column 2 of the CSV settings file has no name, but row 3 holds text in it. Please give "
         "the column its name or empty it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : files()) std::filesystem::remove(dir / "out" / name);
        reporter = test::RecordingReporter();
        EXPECT_EQ(run("P1=a\n", c.csv), Outcome::stopped);
        EXPECT_THAT(files(), testing::Contains("cfgfirst.xml"));
        EXPECT_EQ(files().size(), reporter.written.size());  // no file written twice
        EXPECT_THAT(reporter.events, ElementsAre("clear", "error: " + c.error));
        EXPECT_THAT(settings_of(file("cfgfirst.xml")), HasSubstr("<P1>1</P1>\n\n  </config>"));
        if (files().size() == 2) {
            EXPECT_THAT(settings_of(file(files()[0] == "cfgfirst.xml" ? files()[1] : files()[0])),
                        HasSubstr("<P1>2</P1>"));
        }
    }
}

TEST_F(Ver1CsvRun, ColumnNamesDoNotMatterWithoutRows) {
    for (const char* header : {"mac,x y", "mac,ns:name", "mac,1abc,,"}) {
        SCOPED_TRACE(header);
        reporter = test::RecordingReporter();
        EXPECT_EQ(run("P1=a\n", std::string(header) + "\n"), Outcome::completed);
        EXPECT_THAT(reporter.events, ElementsAre("clear", "clear"));
        EXPECT_THAT(files(), IsEmpty());
    }
}

// Every name XML 1.0 (fifth edition) allows, without a colon: also letters beyond Latin,
// such as the CJK ideograph U+3400, and name characters that may not start a name.
TEST_F(Ver1CsvRun, ValidNamesBeyondPNumbersAreAccepted) {
    EXPECT_EQ(run("P1=a\n",
                  "mac,P1,_x,a.b-c,Größe,P\xE3\x90\x80,P\xC2\xB7\xE2\x80\xBF\xCC\x80,"
                  "\xF0\x90\x80\x80\nm,1,2,3,4,5,6,7\n"),
              Outcome::completed);
    const std::string settings = settings_of(file("cfgm.xml"));
    EXPECT_THAT(settings, HasSubstr("    <Größe>4</Größe>\n"));
    EXPECT_THAT(settings, HasSubstr("    <P\xE3\x90\x80>5</P\xE3\x90\x80>\n"));
    EXPECT_THAT(settings, HasSubstr("    <\xF0\x90\x80\x80>7</\xF0\x90\x80\x80>\n"));
    // The device file is one a namespace-aware XML reader takes without a complaint.
    const std::string text = file("cfgm.xml");
    xmlResetLastError();
    const XmlDocPtr doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    EXPECT_NE(doc, nullptr);
    EXPECT_EQ(xmlGetLastError(), nullptr);
}

TEST_F(Ver1CsvRun, ChecksBeforeTheMerge) {
    job.csv_path.clear();
    EXPECT_EQ(run("P1=a\n", "mac\nm\n"), Outcome::stopped);
    EXPECT_THAT(reporter.events, ElementsAre("error: Please set csv file."));

    job.csv_path = (dir / "settings.csv").string();
    reporter.events.clear();
    EXPECT_EQ(run("P1=a\nP1=b\n", "mac\nm\n"), Outcome::stopped);
    ASSERT_EQ(reporter.events.size(), 3u);
    EXPECT_EQ(reporter.events[0], "clear");
    EXPECT_THAT(reporter.events[1], testing::StartsWith("report: Error: Found duplicate P values"));
    EXPECT_THAT(files(), IsEmpty());

    reporter.events.clear();
    EXPECT_EQ(run("P1=\xff\n", "mac\nm\n"), Outcome::stopped);
    EXPECT_EQ(reporter.events.size(), 2u);
    EXPECT_THAT(files(), IsEmpty());
}

TEST_F(Ver1CsvRun, UnreadableInputsThrow) {
    test::write_bytes(dir / "settings.csv", "mac\nm\n");
    job.template_path = (dir / "missing.txt").string();
    EXPECT_THROW(run_ver1_csv(job, reporter), Failure);

    job.template_path = (dir / "template.txt").string();
    test::write_bytes(dir / "template.txt", "P1=a\n");
    job.csv_path = (dir / "missing.csv").string();
    EXPECT_THROW(run_ver1_csv(job, reporter), Failure);
    EXPECT_THAT(files(), IsEmpty());
}

TEST_F(Ver1CsvRun, CrLfLineEndingAndReplacedFile) {
    test::write_bytes(dir / "out" / "cfgm.xml", std::string(50000, 'x'));
    job.output.line_ending = "\r\n";
    EXPECT_EQ(run("# c\nP1=a\n", "mac,P1\nm,\"two\nlines\"\n"), Outcome::completed);
    EXPECT_EQ(file("cfgm.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
              "<!-- Vantrel XML Provisioning Configuration -->\r\n"
              "<vn_provision version=\"1\">\r\n"
              "<mac>m</mac>\r\n"
              "  <config version=\"1\">\r\n"
              "    <!-- c -->\r\n"
              "    <P1>two\r\nlines</P1>\r\n"
              "\r\n"
              "  </config>\r\n"
              "</vn_provision>\r\n");
    EXPECT_EQ(files(), std::vector<std::string>{"cfgm.xml"});  // no temporary file left
}

TEST_F(Ver1CsvRun, EncryptedCopyForEveryDevice) {
    job.output.encrypt = true;
    job.output.password = "secret!";
    EXPECT_EQ(run("P1=a\n", "mac,P1\nAA,1\nbb,2\n"), Outcome::completed);
    EXPECT_EQ(files(), (std::vector<std::string>{"cfgaa.xml", "cfgbb.xml", "encrypted"}));
    EXPECT_EQ(test::list_folder(dir / "out" / "encrypted"),
              (std::vector<std::string>{"cfgaa.xml", "cfgbb.xml"}));
    EXPECT_EQ(test::read_bytes(dir / "out" / "encrypted" / "cfgaa.xml").substr(0, 8), "Salted__");
    EXPECT_THAT(reporter.written, ElementsAre("cfgaa.xml", "cfgbb.xml"));
}

TEST_F(Ver1CsvRun, UnwritableOutputFolderThrows) {
    if (test::permissions_ignored()) GTEST_SKIP() << "root ignores folder permissions";
    if (test::on_windows)
        GTEST_SKIP() << "Windows lets a folder's read-only attribute stop no one writing into it";
    std::filesystem::permissions(
        dir / "out", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(run("P1=a\n", "mac,P1\nm,1\n"), Failure);
    std::filesystem::permissions(dir / "out", std::filesystem::perms::owner_all);
    EXPECT_THAT(files(), IsEmpty());
}

TEST_F(Ver1CsvRun, MissingOutputFolderThrows) {
    job.output.output_folder = (dir / "nowhere").string();
    EXPECT_THROW(run("P1=a\n", "mac,P1\nm,1\n"), Failure);
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

}  // namespace
}  // namespace vn

namespace vn {
namespace {

// The text of an element of a device file as an XML reader gives it to the phone.
std::string element_text(const std::string& document, const char* name) {
    const XmlDocPtr doc(xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr,
                                      nullptr, XML_PARSE_NONET));
    if (!doc) return "<not well-formed>";
    const xmlNode* element = first_element_named(*doc, name);
    if (!element) return "<no element>";
    const XmlText text(xmlNodeGetContent(element));
    return text ? reinterpret_cast<const char*>(text.get()) : "";
}

// One sheet with a certificate over four lines and the same sheet with a stray quote: the
// certificate reaches its phone as it stood, the stray quote stops the run before its row.
TEST_F(Ver1CsvRun, ACertificateGoesThroughAndAStrayQuoteStops) {
    const std::filesystem::path sheets = std::filesystem::path(VN_FIXTURES) / "multiline";
    const std::string certificate =
        "-----BEGIN CERTIFICATE-----\r\n"
        "MIIBszCCAVmgAwIBAgIUXk3c9Q2vFq0T1a2b3c4d5e6f7g8wCgYIKoZIzj0EAwIw\r\n"
        "FDESMBAGA1UEAwwJcHJvdmlzaW9uMB4XDTI2MDEwMTAwMDAwMFoXDTM2MDEwMTAw\r\n"
        "-----END CERTIFICATE-----";
    const std::string template_bytes = "P3 = name\nP1359 = \nP8433 = \n";

    ASSERT_EQ(run(template_bytes, test::read_bytes(sheets / "certificate.csv")),
              Outcome::completed);
    EXPECT_EQ(files().size(), 5u);
    const std::string device = file("cfg0a1b2c000002.xml");
    // Each carriage return written as a reference, so the reader keeps it.
    EXPECT_NE(device.find("<P8433>-----BEGIN CERTIFICATE-----&#13;\nMIIB"), std::string::npos);
    EXPECT_EQ(element_text(device, "P8433"), certificate);
    EXPECT_EQ(element_text(file("cfg0a1b2c000004.xml"), "P1359"), "Pw-10004");
    EXPECT_THAT(reporter.events, ElementsAre("clear", "clear"));

    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directory(dir / "out");
    reporter = test::RecordingReporter();
    ASSERT_EQ(run(template_bytes, test::read_bytes(sheets / "stray_quote.csv")), Outcome::stopped);
    // No phone gets another phone's password: the rows before the stray quote only.
    EXPECT_EQ(files(), (std::vector<std::string>{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml"}));
    ASSERT_EQ(reporter.problems.size(), 1u);
    EXPECT_EQ(reporter.problems[0].rule, Rule::swallowed_rows);
    EXPECT_EQ(reporter.problems[0].text,
              "Row 4 of the CSV settings file: the field in column \"P3\" begins with a double "
              "quote that has no partner, so it runs on over lines 8 to 9, which hold the rows "
              "of other devices (the MAC 0a1b2c000004 on line 8). Please remove the stray quote "
              "or close it, and retry.");
}

}  // namespace
}  // namespace vn
