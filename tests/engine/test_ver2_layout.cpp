// Tests of the Ver 2 document over many rows: the text made from the run's fixed pieces must be
// what libxml2 writes for the document re-indented afresh, row after row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ver2_document.h"
#include "engine/xml_template.h"
#include "engine/xml_text.h"

namespace vn {
namespace {

// Values that libxml2 escapes, passes through or writes in a short form ("" gives "<item/>").
const std::vector<std::string> values = {"plain",
                                         "",
                                         "<a & b>",
                                         "\"quoted\" 'single'",
                                         "cr\r\nlf",
                                         "tab\there",
                                         "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
                                         "]]>",
                                         "--",
                                         "  ",
                                         "x\ny",
                                         "&amp;"};

struct Case {
    const char* name;
    std::string template_text;
    std::vector<std::string> columns;  // "mac" or item names; the rows fill them
    std::string line_ending = "\n";
};

// What the document must give: re-indented from scratch and written by libxml2 itself.
std::string written_afresh(Ver2Document& document, const std::string& line_ending) {
    reindent(document.doc());
    return serialise_ver2(document.doc(), line_ending);
}

TEST(Ver2Layout, EveryRowIsWhatLibxml2WritesForTheDocumentReindentedAfresh) {
    const std::string items =
        "<vn_provision version=\"1\">\n"
        "  <mac>001122334455</mac>\n"
        "  <config version=\"2\">\n"
        "    <!-- c -->\n"
        "    <item name=\"a\">1</item>\n"
        "    <item name=\"b\" note=\"&quot;\xC3\xA9&#9;\"/>\n"
        "    <item name=\"c\"><![CDATA[<raw>]]></item>\n"
        "    <item name=\"d\">&amp;kept</item>\n"
        "  </config>\n"
        "</vn_provision>\n";
    const std::vector<std::string> columns = {"mac", "a", "b", "c", "new.one", "new.two", "a"};
    const Case cases[] = {
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + items, columns},
        {"declared utf-8, CR LF", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + items, columns,
         "\r\n"},
        {"no declaration", items, columns},
        {"declared ISO-8859-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<vn_provision version=\"1\"><config "
         "version=\"2\"><item name=\"a\">caf\xE9</item></config></vn_provision>\n",
         {"a", "mac"}},
        {"namespaced item and a document type",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE vn_provision [<!ENTITY e "
         "\"x\">]>\n<vn_provision version=\"1\" xmlns:p=\"urn:p\"><config version=\"2\"><p:item "
         "name=\"n\">&e;</p:item><item name=\"a\"/></config></vn_provision>\n",
         {"a", "mac"}},
        {"an item with a child element stays written by libxml2",
         "<vn_provision version=\"1\"><config version=\"2\"><item name=\"a\">t<sub/></item>"
         "<item name=\"b\">x</item></config></vn_provision>\n",
         {"a", "b", "mac"}},
        {"only new items",
         "<vn_provision version=\"1\"><config version=\"2\"/></vn_provision>\n",
         {"x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedXml parsed = parse_xml_template(c.template_text);
        ASSERT_TRUE(parsed.doc) << parsed.error;
        Ver2Document document(std::move(parsed.doc), "header");
        for (std::size_t row = 0; row < 2 * values.size(); ++row) {
            SCOPED_TRACE("row " + std::to_string(row + 1));
            document.start_row();
            for (std::size_t k = 0; k < c.columns.size(); ++k) {
                const std::string& value = values[(row + 3 * k) % values.size()];
                if (c.columns[k] == "mac")
                    document.set_mac("0a1b2c" + std::to_string(100000 + row) + value);
                else
                    document.set_item(c.columns[k], value);
            }
            document.reindent();
            const std::string text = document.serialise(c.line_ending);
            EXPECT_EQ(text, written_afresh(document, c.line_ending));
        }
    }
}

// A run sets each column's item found once, with the hint that a value needs no escaping, and
// never reads the document between rows: the texts then wait beside the document. Every row
// must still be what libxml2 writes for a document given the same values afresh, also a row
// that sets one more element (written whole, with the waiting texts put in first), and the
// document read at the end holds the last row's texts.
TEST(Ver2Layout, TextsKeptBesideTheDocumentGiveWhatLibxml2WritesRowAfterRow) {
    const std::string template_text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<vn_provision version=\"1\">\n"
        "  <mac>001122334455</mac>\n"
        "  <config version=\"2\">\n"
        "    <item name=\"a\">1</item>\n"
        "    <item name=\"b\"/>\n"
        "    <item name=\"d\">kept</item>\n"
        "  </config>\n"
        "</vn_provision>\n";
    std::vector<std::string> tricky = values;
    tricky.push_back("12345678901234567890123456789");  // a long counter
    tricky.push_back("ext1000 plain words");
    const std::vector<std::string> columns = {"mac", "a", "b", "new.one"};
    ParsedXml run_parsed = parse_xml_template(template_text);
    ParsedXml reference_parsed = parse_xml_template(template_text);
    ASSERT_TRUE(run_parsed.doc && reference_parsed.doc);
    Ver2Document run(std::move(run_parsed.doc), "header");
    Ver2Document reference(std::move(reference_parsed.doc), "header");
    std::vector<xmlNode*> items(columns.size(), nullptr);
    const std::size_t extra_row = 7;  // this row also sets "d"
    std::string last;
    for (std::size_t row = 0; row < 3 * tricky.size(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row + 1));
        run.start_row();
        reference.start_row();
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const std::string& value = tricky[(row + 5 * k) % tricky.size()];
            if (columns[k] == "mac") {
                const std::string mac = "0a1b2c" + std::to_string(100000 + row);
                run.set_mac(mac);
                reference.set_mac(mac);
                continue;
            }
            if (!items[k]) items[k] = &run.item(columns[k]);
            run.set_item(*items[k], value, text_form(value) == TextForm::verbatim);
            reference.set_item(columns[k], value);
        }
        if (row == extra_row) {
            run.set_item("d", "once");
            reference.set_item("d", "once");
        }
        run.reindent();
        last = run.serialise("\r\n");
        EXPECT_EQ(last, written_afresh(reference, "\r\n"));
    }
    EXPECT_EQ(written_afresh(run, "\r\n"), last);
}

TEST(Ver2Layout, ARowThatSetsAnotherElementIsWrittenWhole) {
    ParsedXml parsed = parse_xml_template(
        "<vn_provision version=\"1\"><config version=\"2\"><item name=\"a\">1</item><item "
        "name=\"b\">2</item></config></vn_provision>\n");
    ASSERT_TRUE(parsed.doc);
    Ver2Document document(std::move(parsed.doc), "");
    const std::vector<std::vector<std::string>> rows = {{"a"},      {"a"},         {"a"}, {"b"},
                                                        {"a", "b"}, {"a", "late"}, {"a"}};
    for (std::size_t row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row + 1));
        document.start_row();
        for (const std::string& name : rows[row])
            document.set_item(name, name + "=" + std::to_string(row));
        document.reindent();
        const std::string text = document.serialise("\n");
        EXPECT_EQ(text, written_afresh(document, "\n"));
        EXPECT_NE(text.find(rows[row].back() + "=" + std::to_string(row)), std::string::npos);
    }
}

}  // namespace
}  // namespace vn
