// Tests of the TXT template reader: line splitting, line kinds, escaping, sign and its reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/txt_template.h"
#include "test_util.h"

namespace vn {
namespace {

// Reads as a Ver 1 run does, keeping the account pair in `sign` as the window keeps it and
// reporting the problem that leaves no table as the run reports it.
std::optional<PValues> kept(TxtTemplate read, int& sign, Reporter& reporter) {
    sign = static_cast<int>(read.sign);
    EXPECT_EQ(read.table.has_value(), !read.problem.has_value());
    if (read.problem) reporter.problem(*read.problem);
    return std::move(read.table);
}
std::optional<PValues> read_keeping(std::string_view bytes, int& sign, Reporter& reporter) {
    return kept(read_txt_template(bytes, static_cast<AccountPair>(sign)), sign, reporter);
}
std::optional<PValues> prepare_keeping(const std::filesystem::path& file, int& sign,
                                       Reporter& reporter) {
    return kept(prepare_txt(file, static_cast<AccountPair>(sign)), sign, reporter);
}

using test::RecordingReporter;
using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entries_of(const PValues& table) {
    Entries entries;
    for (const LineEntry& entry : table.entries()) entries.emplace_back(entry.key, entry.text);
    return entries;
}

const std::pair<std::string, std::string> none{"", ""};
const std::pair<std::string, std::string> blank{"blank", ""};

struct ReadCase {
    const char* name;
    std::string bytes;
    Entries expected;
};

TEST(ReadTxtTemplate, ClassifiesEveryLine) {
    const ReadCase cases[] = {
        {"empty file", "", {}},
        {"one LF at the end adds no line", "P1=a\n", {{"P1", "a"}}},
        {"two LFs at the end add a blank line", "P1=a\n\n", {{"P1", "a"}, blank}},
        {"last line without LF", "P1=a\nP2=b", {{"P1", "a"}, {"P2", "b"}}},
        {"CR LF reads like LF",
         "# c\r\nP35 = 1\r\n\r\nP2=x\r\n",
         {{"comment", "c"}, {"P35", "1"}, blank, {"P2", "x"}}},
        {"CR only ends lines too",
         "P35=1\rP36=2\r# hi\rtext\r",
         {{"P35", "1"}, {"P36", "2"}, {"comment", "hi"}, blank}},
        {"comment then CR only", "# a\rP1=b", {{"comment", "a"}, {"P1", "b"}}},
        {"mixed line ends",
         "P1=a\nP2=b\r\nP3=c\rP4=d",
         {{"P1", "a"}, {"P2", "b"}, {"P3", "c"}, {"P4", "d"}}},
        {"CR CR LF is two line ends", "P1=a\r\r\nP2=b", {{"P1", "a"}, blank, {"P2", "b"}}},
        {"a byte-order mark at the start is dropped; a later one makes a blank line",
         "\xEF\xBB\xBFP35=1\n\xEF\xBB\xBF# c\nP2=x",
         {{"P35", "1"}, blank, {"P2", "x"}}},
        {"indentation and trailing white space", "  \t\vP35 = 1 \t\f\n", {{"P35", "1"}}},
        {"spaces around =",
         "P1=a\nP2 = b\nP3   =   c\nP4= d\nP5 =e",
         {{"P1", "a"}, {"P2", "b"}, {"P3", "c"}, {"P4", "d"}, {"P5", "e"}}},
        {"empty value", "P1 =\nP2=\nP3 =   ", {{"P1", ""}, {"P2", ""}, {"P3", ""}}},
        {"lines without the P-value shape keep their numbers",
         "P35\nP35 1\nP35\t= 1\nP123456 = 1\nP = 1\nP3x=1\nP\nP3 \t= 1\nP１=1\nP2=ok",
         {none, none, none, none, none, none, none, none, none, {"P2", "ok"}}},
        {"five digits and leading zeros are part of the name",
         "P12345=a\nP00001=b\nP035=c",
         {{"P12345", "a"}, {"P00001", "b"}, {"P035", "c"}}},
        {"tab after = starts the value", "P1 = \tx\nP2=\t y", {{"P1", "\tx"}, {"P2", "\t y"}}},
        {"= and # inside the value", "P1 = a=b # c\nP2==", {{"P1", "a=b # c"}, {"P2", "="}}},
        {"inner spaces and tabs of the value stay", "P1 = a  b\t c", {{"P1", "a  b\t c"}}},
        {"value escaped, entities escaped again",
         "P1 = <a href='x'>&amp;\"",
         {{"P1", "&lt;a href=&apos;x&apos;&gt;&amp;amp;&quot;"}}},
        {"UTF-8 value kept", "P1 = Grüße 電話", {{"P1", "Grüße 電話"}}},
        {"lower-case p is a blank line", "p1 = 2", {blank}},
        {"other text and empty lines are blank",
         "hello\n\n \t \nx = 1",
         {blank, blank, blank, blank}},
        {"comment framing",
         "## hello world ##\n#\thello\n#  a <b> & 'c' #\n# x # y #",
         {{"comment", "hello world"},
          {"comment", "\thello"},
          {"comment", "a <b> & 'c'"},
          {"comment", "x # y"}}},
        {"comment with only # and spaces is empty",
         "#\n###\n# # #\n  #  ",
         {none, none, none, none}},
        {"tab between # stays", "# \t #", {{"comment", "\t"}}},
        {"not UTF-8 in other text is fine", "abc\xff\xfe\nP1=a", {blank, {"P1", "a"}}},
        {"035 and 35 are two names", "P035 = a\nP35 = b", {{"P035", "a"}, {"P35", "b"}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReporter reporter;
        int sign = 0;
        const auto table = read_keeping(c.bytes, sign, reporter);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(entries_of(*table), c.expected);
        EXPECT_EQ(table->size(), c.expected.size());
        EXPECT_THAT(reporter.events, testing::IsEmpty());
    }
}

TEST(ReadTxtTemplate, IndexesTheFirstLineOfEachKey) {
    RecordingReporter reporter;
    int sign = 0;
    const auto table = read_keeping("# a\n\nP7=x\n# b\n\nP8=y\nP\n", sign, reporter);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->find("comment"), 1u);
    EXPECT_EQ(table->find("blank"), 2u);
    EXPECT_EQ(table->find("P7"), 3u);
    EXPECT_EQ(table->find("P8"), 6u);
    EXPECT_EQ(table->find("P"), 0u);
    EXPECT_EQ(table->find(""), 0u);
    EXPECT_EQ(table->line(4).text, "b");
}

TEST(ReadTxtTemplate, SignFollowsTheLastAccountLine) {
    const struct {
        const char* bytes;
        int before;
        int after;
    } cases[] = {
        {"P35=1", 0, 1},
        {"P4060=1", 0, 2},
        {"P3060=1", 0, 3},
        {"P35=1\nP4060=2", 0, 2},
        {"P4060=1\nP3060=1\nP35=2", 0, 1},
        {"P35=1\nP36=2", 3, 1},
        {"P1=1\nP036=2", 2, 2},      // none of the three: unchanged
        {"", 3, 3},                  // empty template: unchanged
        {"P035=1\nP04060=1", 0, 0},  // leading zeros make other names
        {"P35\nP4060 1", 2, 2},      // no P-value shape
        {"# P35=1\np35=1", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        RecordingReporter reporter;
        int sign = c.before;
        EXPECT_TRUE(read_keeping(c.bytes, sign, reporter).has_value());
        EXPECT_EQ(sign, c.after);
    }
}

// A template defining P35 on lines 4 and 17 and P2 on lines 9, 12 and 30, with lines of
// every kind between them, including lines without the P-value shape.
std::string duplicate_template() {
    std::vector<std::string> lines(31, "text");
    lines[1] = "# header";
    lines[2] = "P1 = a";
    lines[4] = "P35 = 1000";
    lines[5] = "P35";
    lines[9] = "P2 = x";
    lines[12] = "  P2=y";
    lines[17] = "P35=2000";
    lines[20] = "P4060 = 9";
    lines[25] = "P3";
    lines[30] = "P2 =";
    std::string bytes;
    for (std::size_t i = 1; i < lines.size(); ++i) bytes += lines[i] + "\n";
    return bytes;
}

TEST(ReadTxtTemplate, DuplicateNamesAreReportedWithTheirLines) {
    RecordingReporter reporter;
    int sign = 0;
    EXPECT_FALSE(read_keeping(duplicate_template(), sign, reporter).has_value());
    EXPECT_THAT(reporter.events,
                testing::ElementsAre(
                    "report: Error: Found duplicate P values\n"
                    "Found duplicate P values in the configuration template:\n"
                    "\n"
                    "  P35 appears in lines 4, 17\n"
                    "  P2 appears in lines 9, 12, 30\n"
                    "\n"
                    "Please check the configuration template and remove duplicate P value "
                    "definitions.",
                    "error: The configuration template contains duplicate P value definitions, "
                    "please check and fix it."));
    EXPECT_EQ(sign, 2);  // the lines read still set it
}

TEST(ReadTxtTemplate, DuplicateOfAnAccountKeyStillSetsSign) {
    RecordingReporter reporter;
    int sign = 0;
    EXPECT_FALSE(read_keeping("P35=1\r\nP1=a\r\nP35=2\r\n", sign, reporter).has_value());
    EXPECT_EQ(sign, 1);
    ASSERT_EQ(reporter.events.size(), 2u);
    EXPECT_THAT(reporter.events[0], testing::HasSubstr("\n  P35 appears in lines 1, 3\n"));
}

TEST(ReadTxtTemplate, TextThatIsNotUtf8StopsTheRead) {
    const std::string intro =
        "report: Error:\nPlease check your configuration template if any string is not in "
        "UTF-8.\n\nDetail info:\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string detail;
        int sign_after;
    } cases[] = {
        {"value", "# ok\nP1 = ab\xff", "line 2: invalid UTF-8 byte 0xff at byte 3 of the value", 0},
        {"value after escaping position", "P1 = &\xc3(",
         "line 1: invalid UTF-8 byte 0xc3 at byte 2 of the value", 0},
        {"overlong form", "P1 = \xc0\xaf", "line 1: invalid UTF-8 byte 0xc0 at byte 1 of the value",
         0},
        {"comment", "P35=1\n\n## caf\xe9 #",
         "line 3: invalid UTF-8 byte 0xe9 at byte 4 of the comment", 1},
        {"before the duplicate check", "P1=a\nP1=b\nP4060=\xfe",
         "line 3: invalid UTF-8 byte 0xfe at byte 1 of the value", 0},
        {"stops at the first bad line", "P35=1\n#\xff\nP4060=2",
         "line 2: invalid UTF-8 byte 0xff at byte 1 of the comment", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReporter reporter;
        int sign = 0;
        EXPECT_FALSE(read_keeping(c.bytes, sign, reporter).has_value());
        EXPECT_THAT(reporter.events, testing::ElementsAre(intro + c.detail));
        EXPECT_EQ(sign, c.sign_after);
    }
}

TEST(ReadTxtTemplate, AnXmlDocumentIsRefusedAsATxtTemplate) {
    const struct {
        const char* name;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"XML declaration", "<?xml version=\"1.0\"?>\n<vn_provision version=\"1\">\n", true},
        {"root element after white space", "\n  \t<vn_provision>\n<item name=\"P35\">1</item>",
         true},
        {"comment first, behind a byte-order mark", "\xEF\xBB\xBF<!-- x -->\n<a/>\n", true},
        {"markup first, but a P value too", "<!-- old -->\nP35 = 1\n", false},
        {"text before the markup", "# my phones\n<vn_provision/>\n", false},
        {"a less-than sign that starts no markup", "< 3 phones\n", false},
        {"a lone less-than sign", "<", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReporter reporter;
        int sign = 0;
        const std::optional<PValues> table = read_keeping(c.bytes, sign, reporter);
        EXPECT_EQ(!table, c.refused);
        if (c.refused)
            EXPECT_EQ(reporter.events,
                      std::vector<std::string>{"error: " + std::string(msg::txt_template_is_xml)});
        else
            EXPECT_TRUE(reporter.events.empty());
    }
    EXPECT_EQ(msg::txt_template_is_xml,
              "The configuration template looks like an XML document, not a TXT template: select "
              "Ver 2 XML Template for it.");
}

TEST(PrepareTxt, ReadsTheFile) {
    test::TempDir dir;
    test::write_bytes(dir / "t.txt", "# Account\r\nP35 = 7\r\n");
    RecordingReporter reporter;
    int sign = 0;
    const auto table = prepare_keeping(dir / "t.txt", sign, reporter);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(entries_of(*table), (Entries{{"comment", "Account"}, {"P35", "7"}}));
    EXPECT_EQ(sign, 1);
}

TEST(PrepareTxt, UnreadableTemplateThrows) {
    test::TempDir dir;
    RecordingReporter reporter;
    int sign = 0;
    for (const auto& path : {dir / "missing.txt", dir.path()}) {
        SCOPED_TRACE(path.string());
        try {
            prepare_keeping(path, sign, reporter);
            ADD_FAILURE() << "no Failure";
        } catch (const Failure& failure) {
            EXPECT_THAT(failure.what(), testing::HasSubstr(path.string()));
        }
    }
    EXPECT_THAT(reporter.events, testing::IsEmpty());
}

TEST(XmlEscape, FiveSubstitutionsAmpersandFirst) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"&amp;", "&amp;amp;"},
        {"<>'\"&", "&lt;&gt;&apos;&quot;&amp;"},
        {"&lt;", "&amp;lt;"},
        {"a\nb\tc é", "a\nb\tc é"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(xml_escape(input), expected);
        std::string out = "x";
        append_xml_escaped(out, input);
        EXPECT_EQ(out, "x" + expected);
    }
}

}  // namespace
}  // namespace vn
