// Tests of reading XML templates, the duplicate item check and the structure checks.
#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/files.h"
#include "engine/xml_template.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_bytes;

const std::string duplicate_intro = "Found duplicate item names in the XML template:\n\n";
const std::string duplicate_outro =
    "\nPlease check the configuration template and remove duplicate item definitions.";
const std::string format_intro = "XML format error in template file:\n\n";
const std::string format_outro = "\n\nPlease check if the XML file is well-formed.";

// A template of `count` lines inside one config, with line n holding at[n] (others empty).
std::string lines_template(const std::map<int, std::string>& at, int count) {
    std::string text = "<vn_provision version=\"1\"><config version=\"2\">";
    for (int line = 1; line <= count; ++line) {
        if (line > 1) text += "\n";
        if (const auto found = at.find(line); found != at.end()) text += found->second;
    }
    return text + "</config></vn_provision>\n";
}

std::string item(const std::string& name) {
    return "<item name=\"" + name + "\">v</item>";
}

TEST(XmlTemplateCheck, DuplicateItemNames) {
    struct Case {
        const char* label;
        std::string text;
        std::string report;  // empty: valid
    };
    const Case cases[] = {
        {"different lines", lines_template({{12, item("x")}, {30, item("x")}}, 31),
         duplicate_intro + "  'x' appears 2 times (at lines 12, 30)\n" + duplicate_outro},
        {"a line repeated", lines_template({{3, item("x") + item("x")}, {7, item("x")}}, 8),
         duplicate_intro + "  'x' appears 3 times (at lines 3, 3, 7)\n" + duplicate_outro},
        {"all on one line", lines_template({{5, item("x") + item("x")}}, 6),
         duplicate_intro + "  'x' appears 2 times (at line 5)\n" + duplicate_outro},
        {"order of first occurrence, not sorted",
         lines_template(
             {{2, item("b")}, {3, item("a")}, {4, item("a")}, {5, item("b")}, {6, item("c")}}, 7),
         duplicate_intro + "  'b' appears 2 times (at lines 2, 5)\n" +
             "  'a' appears 2 times (at lines 3, 4)\n" + duplicate_outro},
        {"first and a second config",
         "<vn_provision version=\"1\">\n<config version=\"2\">\n" + item("x") +
             "\n</config>\n<g><config>\n" + item("x") + "\n</config></g>\n</vn_provision>\n",
         duplicate_intro + "  'x' appears 2 times (at lines 3, 6)\n" + duplicate_outro},
        {"name written unescaped",
         lines_template({{2, item("a&amp;&lt;b")}, {3, item("a&amp;&lt;b")}}, 4),
         duplicate_intro + "  'a&<b' appears 2 times (at lines 2, 3)\n" + duplicate_outro},
        {"case and surrounding spaces make other names",
         lines_template(
             {{2, item("Alias")}, {3, item("alias")}, {4, item(" alias")}, {5, item("alias ")}}, 6),
         ""},
        {"empty names are passed over",
         lines_template({{2, item("")}, {3, item("")}, {4, item("")}}, 5), ""},
        {"items without name or outside a config are not collected",
         "<vn_provision version=\"1\">" + item("x") +
             "<config version=\"2\"><item>a</item><item>b</item>" + item("y") +
             "<item name=\"z\">" + item("y") + "</item></config>" + "<other>" + item("z") +
             "</other>" + "<config xmlns=\"urn:other\">" + item("y") + "</config>" +
             "<p:config xmlns:p=\"urn:p\">" + item("y") + "</p:config>" +
             "<config><p:item xmlns:p=\"urn:p\" name=\"y\"/></config></vn_provision>",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const XmlTemplateCheck result = validate_xml_template_text(c.text);
        EXPECT_EQ(result.valid, c.report.empty());
        EXPECT_EQ(result.error, c.report);
    }
}

TEST(XmlTemplateCheck, LineNumbersBeyond65535) {
    // The parser keeps line numbers above 65535 only when asked to.
    const std::string text = lines_template({{70000, item("x")}, {70001, item("x")}}, 70002);
    EXPECT_EQ(
        validate_xml_template_text(text).error,
        duplicate_intro + "  'x' appears 2 times (at lines 70000, 70001)\n" + duplicate_outro);
}

TEST(XmlTemplateCheck, FormatErrorsNameTheFirstErrorsLineAndColumn) {
    struct Case {
        const char* label;
        std::string text;
        std::string place;  // "line L, column C: "
    };
    const Case cases[] = {
        {"element never closed",
         "<vn_provision version=\"1\">\n  <config version=\"2\">\n    <item name=\"a\">5\n"
         "  </config>\n</vn_provision>\n",
         "line 4, column 12: "},
        {"empty file", "", "line 1, column 1: "},
        {"bytes that are not UTF-8", "<vn_provision>\n<a>\xff\xfe</a></vn_provision>",
         "line 2, column 4: "},
        {"undeclared namespace prefix", "<vn_provision>\n  <p:config/></vn_provision>",
         "line 2, column 12: "},
        {"character reference XML does not allow", "<vn_provision>&#1;</vn_provision>",
         "line 1, column 19: "},
        {"undefined entity", "<vn_provision>\n&nothing;</vn_provision>", "line 2, column 10: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::internal::CaptureStderr();
        const XmlTemplateCheck result = validate_xml_template_text(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libxml2 printed errors";
        EXPECT_FALSE(result.valid);
        ASSERT_EQ(result.error.rfind(format_intro + c.place, 0), 0u) << result.error;
        const std::string description = result.error.substr((format_intro + c.place).size());
        ASSERT_GT(description.size(), format_outro.size() + 3) << "no description";
        EXPECT_EQ(description.substr(description.size() - format_outro.size()), format_outro);
        EXPECT_EQ(description.find('\n'), description.size() - format_outro.size());
    }
}

void recording_handler(void* seen, xmlErrorPtr) {
    *static_cast<bool*>(seen) = true;
}

TEST(XmlTemplateCheck, RestoresTheCallersErrorHandler) {
    bool seen = false;
    xmlSetStructuredErrorFunc(&seen, recording_handler);
    EXPECT_FALSE(validate_xml_template_text("<a>").valid);
    EXPECT_FALSE(seen);
    EXPECT_EQ(xmlStructuredError, recording_handler);
    EXPECT_EQ(xmlStructuredErrorContext, &seen);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(XmlTemplateCheck, HandsOverTheDocumentItCheckedWheneverItIsWellFormed) {
    const XmlTemplateCheck valid = validate_xml_template_text(
        "<vn_provision version=\"1\"><config version=\"2\"><item name=\"a\">1</item>"
        "</config></vn_provision>");
    ASSERT_TRUE(valid.valid);
    ASSERT_NE(valid.doc, nullptr);
    EXPECT_NE(first_element_named(*valid.doc, "item"), nullptr);
    const XmlTemplateCheck broken = validate_xml_template_text("<a>");
    EXPECT_FALSE(broken.valid);
    EXPECT_EQ(broken.doc, nullptr);
    // Duplicate names: not valid, but the check of inputs still looks at the structure.
    const XmlTemplateCheck duplicates = validate_xml_template_text(
        "<vn_provision><config><item name=\"x\"/><item name=\"x\"/></config></vn_provision>");
    EXPECT_FALSE(duplicates.valid);
    ASSERT_NE(duplicates.doc, nullptr);
    EXPECT_NE(first_element_named(*duplicates.doc, "item"), nullptr);
}

TEST(XmlTemplateCheck, FileThatCannotBeRead) {
    TempDir dir;
    const fs::path file = dir / "template.xml";
    write_bytes(file, lines_template({{2, item("x")}}, 3));
    EXPECT_TRUE(validate_xml_template(path_to_utf8(file)).valid);
    fs::remove(file);
    const XmlTemplateCheck gone = validate_xml_template(path_to_utf8(file));
    EXPECT_FALSE(gone.valid);
    EXPECT_EQ(gone.error, "Error reading XML template file:\n\ncannot open '" + path_to_utf8(file) +
                              "': No such file or directory");
    const XmlTemplateCheck folder = validate_xml_template(dir.str());
    EXPECT_FALSE(folder.valid);
    EXPECT_EQ(folder.error.rfind("Error reading XML template file:\n\n", 0), 0u);
}

TEST(XmlTemplateCheck, ReadsFixtureWithDuplicates) {
    const XmlTemplateCheck result =
        validate_xml_template(VN_FIXTURES "/ver2/duplicates_template.xml");
    EXPECT_EQ(result.error, duplicate_intro +
                                "  'account.1.user_id' appears 2 times (at lines 5, 9)\n" +
                                duplicate_outro);
}

// Entity expansion that would grow without bound is refused as a format error.
TEST(XmlTemplateCheck, BillionLaughsIsRefused) {
    std::string entities = "<!ENTITY l0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        entities += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) entities += "&l" + std::to_string(level - 1) + ";";
        entities += "\">\n";
    }
    const std::string doctype =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE vn_provision [\n" + entities + "]>\n";
    const std::string in_text = doctype +
                                "<vn_provision version=\"1\"><config version=\"2\">"
                                "<item name=\"a\">&l9;</item></config></vn_provision>\n";
    const std::string in_attribute = doctype +
                                     "<vn_provision version=\"1\"><config version=\"2\">"
                                     "<item name=\"&l9;\">x</item></config></vn_provision>\n";
    for (const std::string& text : {in_text, in_attribute}) {
        const XmlTemplateCheck result = validate_xml_template_text(text);
        EXPECT_FALSE(result.valid);
        EXPECT_EQ(result.error.rfind(format_intro, 0), 0u);
        EXPECT_LT(result.error.size(), 1000u);
    }
}

TEST(XmlTemplateRead, KeepsWhiteSpaceCommentsAndLineNumbers) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<!-- before -->\n<?pi before?>\n"
        "<vn_provision version=\"1\">\n  <config version=\"2\">\n    <item name=\"a\">   "
        "</item>\n  </config>\n</vn_provision>\n<!-- after -->\n";
    // Blanks stay even where the process-wide default says to drop them.
    const int old_default = xmlKeepBlanksDefault(0);
    const ParsedXml parsed = parse_xml_template(text);
    xmlKeepBlanksDefault(old_default);
    ASSERT_TRUE(parsed.doc) << parsed.error;
    xmlNode* root = xmlDocGetRootElement(parsed.doc.get());
    ASSERT_TRUE(root->prev && root->prev->type == XML_PI_NODE);
    ASSERT_TRUE(root->prev->prev && root->prev->prev->type == XML_COMMENT_NODE);
    ASSERT_TRUE(root->next && root->next->type == XML_COMMENT_NODE);
    ASSERT_TRUE(root->children && root->children->type == XML_TEXT_NODE);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->children->content), "\n  ");
    xmlNode* config = first_element_named(*parsed.doc, "config");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(xmlGetLineNo(config), 5);
    xmlNode* leaf = next_element(config);
    ASSERT_TRUE(is_config_item(leaf));
    EXPECT_EQ(xmlGetLineNo(leaf), 6);
    ASSERT_TRUE(leaf->children);
    EXPECT_STREQ(reinterpret_cast<const char*>(leaf->children->content), "   ");
}

TEST(XmlTemplateRead, FormatErrorIsAFailureWhenReadForGeneration) {
    TempDir dir;
    write_bytes(dir / "t.xml", "<vn_provision version=\"1\">");
    try {
        read_xml_template(path_to_utf8(dir / "t.xml"));
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("line 1, column 27"), std::string::npos)
            << failure.what();
    }
}

TEST(StructureChecks, FirstFailingCheckInOrder) {
    struct Case {
        const char* label;
        std::string text;
        std::string_view message;  // empty: passes
    };
    const std::string config = "<config version=\"2\"/>";
    const Case cases[] = {
        {"valid", "<vn_provision version=\"1\">" + config + "</vn_provision>", ""},
        {"other root", "<provision version=\"1\">" + config + "</provision>", msg::no_vn_provision},
        {"root in a default namespace",
         "<vn_provision xmlns=\"urn:x\" version=\"1\">" + config + "</vn_provision>",
         msg::no_vn_provision},
        {"root with a prefix", "<p:vn_provision xmlns:p=\"urn:x\" version=\"1\"/>",
         msg::no_vn_provision},
        {"wrong root and no version", "<VN_PROVISION/>", msg::no_vn_provision},
        {"version 1.0", "<vn_provision version=\"1.0\">" + config + "</vn_provision>",
         msg::wrong_vn_provision_version},
        {"version with a space", "<vn_provision version=\" 1\">" + config + "</vn_provision>",
         msg::wrong_vn_provision_version},
        {"no version", "<vn_provision>" + config + "</vn_provision>",
         msg::wrong_vn_provision_version},
        {"version in a namespace",
         "<vn_provision xmlns:p=\"urn:p\" p:version=\"1\">" + config + "</vn_provision>",
         msg::wrong_vn_provision_version},
        {"no config", "<vn_provision version=\"1\"><item name=\"a\"/></vn_provision>",
         msg::no_config},
        {"config only in a comment",
         "<vn_provision version=\"1\"><!-- <config version=\"2\"/> --></vn_provision>",
         msg::no_config},
        {"config only in a namespace",
         "<vn_provision version=\"1\"><config xmlns=\"urn:x\" version=\"2\"/></vn_provision>",
         msg::no_config},
        {"nested first config passes although a later one is version 1",
         "<vn_provision version=\"1\"><a><b><config version=\"2\"/></b></a>"
         "<config version=\"1\"/></vn_provision>",
         ""},
        {"a Ver 1 device file",
         "<vn_provision version=\"1\"><mac>0a1b2c000001</mac><config version=\"1\">"
         "<P35>x</P35></config></vn_provision>",
         msg::wrong_config_version},
        {"first config without version",
         "<vn_provision version=\"1\"><config/><config version=\"2\"/></vn_provision>",
         msg::wrong_config_version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedXml parsed = parse_xml_template(c.text);
        ASSERT_TRUE(parsed.doc) << parsed.error;
        const std::optional<Finding> problem = structure_problem(*parsed.doc);
        EXPECT_EQ(problem ? problem->text : std::string(), c.message);
        if (problem) {
            EXPECT_EQ(problem->rule, Rule::xml_template_structure);
        }
    }
}

}  // namespace
}  // namespace vn
