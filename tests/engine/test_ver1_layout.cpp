// Tests of the Ver 1 run layout: the text made once per run must equal the text made afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace vn
