// Tests of the Ver 1 device file: set_p_value, the fixed layout and writing the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/ver1_document.h"
#include "test_util.h"

namespace vn {
namespace {

using test::RecordingReporter;

PValues table_of(const std::string& template_bytes) {
    auto table = read_txt_template(template_bytes, AccountPair::none).table;
    EXPECT_TRUE(table.has_value());
    return table ? *table : PValues{};
}

TEST(Ver1Document, WorkedExampleByteForByte) {
    PValues table = table_of("# Account 1\nP35 = 1000\n\nP36=a<b\nP271 = 1\n");
    table.set_p_value("P35", xml_escape("2001"));
    table.set_p_value("P3", xml_escape("x&y"));
    const std::string expected =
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
        "</vn_provision>\n";
    EXPECT_EQ(ver1_document("0A1B2C000001", table, "Vantrel XML Provisioning Configuration"),
              expected);
    EXPECT_EQ(ver1_document("0A1B2C000001", table, ""), expected);  // empty: the default
}

TEST(Ver1Document, LayoutOfEveryKindOfEntry) {
    PValues table;
    table.append({"comment", "a <b> & c"});  // comments are written as held
    table.append({"", "ignored"});           // no key: no line
    table.append({"blank", "whatever"});     // blank: an empty line, text ignored
    table.append({"P1", ""});                // empty content
    table.append({"P2", "&amp;"});           // table texts are written as held
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<!-- My <own> & header -->\n"
        "<vn_provision version=\"1\">\n"
        "<mac>&lt;a&amp;b&gt;&apos;&quot;</mac>\n"
        "  <config version=\"1\">\n"
        "    <!-- a <b> & c -->\n"
        "\n"
        "    <P1></P1>\n"
        "    <P2>&amp;</P2>\n"
        "\n"
        "  </config>\n"
        "</vn_provision>\n";
    EXPECT_EQ(ver1_document("<a&b>'\"", table, "My <own> & header"), expected);
}

TEST(Ver1Document, EmptyTableAndAppendingToABuffer) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<!-- h -->\n"
        "<vn_provision version=\"1\">\n"
        "<mac></mac>\n"
        "  <config version=\"1\">\n"
        "\n"
        "  </config>\n"
        "</vn_provision>\n";
    EXPECT_EQ(ver1_document("", PValues{}, "h"), expected);
    std::string out = "kept";
    append_ver1_document(out, "", PValues{}, "h");
    EXPECT_EQ(out, "kept" + expected);
}

std::vector<std::string> keys_and_texts(const PValues& table) {
    std::vector<std::string> out;
    for (const LineEntry& entry : table.entries()) out.push_back(entry.key + "=" + entry.text);
    return out;
}

TEST(SetPValue, ReplacesTheFirstEntryOrAppends) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> sets;
        std::vector<std::string> expected;
    } cases[] = {
        {"replace in place",
         {{"P2", "new"}},
         {"comment=c1", "P1=a", "blank=", "P2=new", "=", "comment=c2", "P2=second"}},
        {"append under the next number",
         {{"P9", "x"}, {"P8", "y"}},
         {"comment=c1", "P1=a", "blank=", "P2=b", "=", "comment=c2", "P2=second", "P9=x", "P8=y"}},
        {"appended key is set in place later",
         {{"P9", "x"}, {"P8", "y"}, {"P9", "z"}, {"P8", ""}},
         {"comment=c1", "P1=a", "blank=", "P2=b", "=", "comment=c2", "P2=second", "P9=z", "P8="}},
        {"comment replaces the first comment line",
         {{"comment", "new"}},
         {"comment=new", "P1=a", "blank=", "P2=b", "=", "comment=c2", "P2=second"}},
        {"blank sets the first blank entry",
         {{"blank", "t"}},
         {"comment=c1", "P1=a", "blank=t", "P2=b", "=", "comment=c2", "P2=second"}},
        {"case matters",
         {{"p1", "x"}},
         {"comment=c1", "P1=a", "blank=", "P2=b", "=", "comment=c2", "P2=second", "p1=x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PValues table;
        for (const auto& [key, text] :
             std::vector<std::pair<std::string, std::string>>{{"comment", "c1"},
                                                              {"P1", "a"},
                                                              {"blank", ""},
                                                              {"P2", "b"},
                                                              {"", ""},
                                                              {"comment", "c2"},
                                                              {"P2", "second"}})
            table.append({key, text});
        for (const auto& [key, text] : c.sets) table.set_p_value(key, text);
        EXPECT_EQ(keys_and_texts(table), c.expected);
    }
}

TEST(SetPValue, AppendedKeysFoundThroughTheIndex) {
    PValues table;
    table.append({"P1", "a"});
    table.set_p_value("P9001", "x");
    table.set_p_value("P9002", "y");
    EXPECT_EQ(table.find("P9001"), 2u);
    EXPECT_EQ(table.find("P9002"), 3u);
    for (int row = 0; row < 3; ++row) {
        table.set_p_value("P9001", "r" + std::to_string(row));
        table.set_p_value("P9002", "s" + std::to_string(row));
    }
    EXPECT_EQ(keys_and_texts(table), (std::vector<std::string>{"P1=a", "P9001=r2", "P9002=s2"}));
}

class WriteVer1Document : public testing::Test {
protected:
    test::TempDir dir;
    PValues table = table_of("# c\nP1 = v\n");
};

TEST_F(WriteVer1Document, NamesTheFileInLowerCaseAndKeepsTheMacAsTyped) {
    write_ver1_document(dir.str(), "0A1B2C00000F", table, "", "\n");
    EXPECT_EQ(test::list_folder(dir.path()), std::vector<std::string>{"cfg0a1b2c00000f.xml"});
    EXPECT_EQ(test::read_bytes(dir / "cfg0a1b2c00000f.xml"),
              ver1_document("0A1B2C00000F", table, ""));
}

TEST_F(WriteVer1Document, LineEndingAppliesToEveryLfIncludingThoseInTexts) {
    table.set_p_value("P2", "two\nlines");
    write_ver1_document(dir.str(), "m", table, "head", "\r\n");
    const std::string bytes = test::read_bytes(dir / "cfgm.xml");
    std::string expected;
    for (char c : ver1_document("m", table, "head")) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(bytes, expected);
    EXPECT_THAT(bytes, testing::HasSubstr("<P2>two\r\nlines</P2>\r\n"));
    EXPECT_THAT(bytes, testing::EndsWith("</vn_provision>\r\n"));
}

TEST_F(WriteVer1Document, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    test::write_bytes(dir / "cfgab.xml", std::string(100000, 'x'));
    std::string buffer = "stale";
    write_ver1_document(dir.str(), "AB", table, "", "\n", buffer);
    EXPECT_EQ(test::read_bytes(dir / "cfgab.xml"), ver1_document("AB", table, ""));
    EXPECT_EQ(test::list_folder(dir.path()), std::vector<std::string>{"cfgab.xml"});
}

TEST_F(WriteVer1Document, MissingFolderThrows) {
    EXPECT_THROW(write_ver1_document((dir / "missing").string(), "ab", table, "", "\n"), Failure);
    EXPECT_TRUE(test::list_folder(dir.path()).empty());
}

}  // namespace
}  // namespace vn
