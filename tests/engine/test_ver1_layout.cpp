// Tests of the Ver 1 run layout: the text made once per run must equal the text made afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/input_rules.h"
#include "engine/ver1_document.h"

namespace vn {
namespace {

// Every kind of line entry: settings, comments, blank lines and an entry without a key.
PValues mixed_table() {
    PValues table;
    for (const LineEntry& entry : std::vector<LineEntry>{{"comment", "first"},
                                                         {"P35", "1000"},
                                                         {"blank", ""},
                                                         {"", "no key"},
                                                         {"P36", "a&amp;b"},
                                                         {"comment", "second"},
                                                         {"P4060", ""},
                                                         {"blank", "ignored"},
                                                         {"P271", "x"}})
        table.append(entry);
    return table;
}

TEST(Ver1Layout, GivesTheTextOfAFreshDocumentWhateverTheVaryingEntriesHold) {
    struct Case {
        const char* name;
        std::vector<std::size_t> varying;
    };
    const Case cases[] = {
        {"nothing varies", {}},
        {"one setting", {2}},
        {"settings first and last, given out of order", {9, 2}},
        {"a comment line", {1}},
        {"a blank line and an entry without a key", {3, 4}},
        {"every line", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    // Values a run may put in: empty, escaped, spanning lines, long, then back to short.
    const std::vector<std::string> texts = {"", "<v&>", "two\nlines", std::string(300, 'z'), "k"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PValues table = mixed_table();
        const Ver1Layout layout(table, c.varying, "head");
        for (std::size_t round = 0; round < texts.size(); ++round) {
            SCOPED_TRACE(round);
            for (std::size_t k = 0; k < c.varying.size(); ++k)
                table.set_escaped_text(c.varying[k], texts[(round + k) % texts.size()]);
            std::string out = "kept|";
            layout.append(out, "0A1B2C00000" + std::to_string(round), table);
            EXPECT_EQ(
                out, "kept|" + ver1_document("0A1B2C00000" + std::to_string(round), table, "head"));
        }
    }
}

TEST(Ver1Layout, EscapesTheMacAndTakesTheDefaultHeader) {
    PValues table = mixed_table();
    const Ver1Layout layout(table, {2}, "");
    std::string out;
    layout.append(out, "<a&b>", table);
    EXPECT_EQ(out, ver1_document("<a&b>", table, std::string(default_xml_header)));
    EXPECT_NE(out.find("<mac>&lt;a&amp;b&gt;</mac>"), std::string::npos);
}

// A manual run's devices one after another: the text written over the device before's must be
// the whole document made afresh, device after device, whatever the MAC and the account IDs
// hold: the same lengths with other characters (also characters escaped to the same and to
// other lengths), empty values, counters growing a digit, the first MAC in upper case, a text
// in the MAC list that is not a MAC, values over lines; with CR LF every text is made afresh.
TEST(Ver1Texts, EachDeviceIsTheDocumentMadeAfresh) {
    struct Device {
        std::string mac;
        std::string user;  // as the table holds them: escaped
        std::string auth;
    };
    const std::vector<Device> devices = {
        {"0A1B2C000001", "ext998", "a5000"},
        {"0a1b2c000003", "ext999", "a5001"},   // same lengths, every piece changed
        {"0a1b2c000005", "ext1000", "a5002"},  // a counter grows a digit
        {"0a1b2c000007", "ext1001", "a5003"},
        {"0a1b2c000009", "x&amp;1002", "a&lt;5004"},  // escaped prefixes
        {"0a1b2c00000b", "y&amp;1003", "b&lt;5005"},  // same escaped lengths, other text
        {"0a1b2c00000d", "y&gt;1004", "b&lt;5006"},   // escaped to another length
        {"0a1b2c00000f", "", ""},                     // no account IDs
        {"0a1b2c000011", "", ""},
        {"0a1b2c000013", "z", ""},
        {"<m&c>", "two\nlines", "k"},         // not a MAC, escaped
        {"0a1b2c000015", "two\nlinez", "k"},  // a line break within a value, kept in place
        {"1000000000001", "123456789012345678901234567890", "1"},  // a MAC of 13 digits
        {"1000000000003", "123456789012345678901234567891", "2"},
    };
    for (const std::string line_ending : {"\n", "\r\n"}) {
        SCOPED_TRACE(line_ending == "\n" ? "LF" : "CR LF");
        PValues table = mixed_table();
        const Ver1Layout layout(table, {table.find("P35"), table.find("P36")}, "head");
        Ver1Texts texts(layout);
        for (std::size_t i = 0; i < devices.size(); ++i) {
            SCOPED_TRACE(i);
            table.set_p_value("P35", devices[i].user);
            table.set_p_value("P36", devices[i].auth);
            const std::string made = texts.make(devices[i].mac, table, line_ending);
            EXPECT_EQ(made,
                      with_line_endings(ver1_document(devices[i].mac, table, "head"), line_ending));
        }
    }
}

}  // namespace
}  // namespace vn
