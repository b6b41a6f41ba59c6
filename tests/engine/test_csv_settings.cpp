// Tests of the CSV settings file reader: quoting, row ends, row numbers, columns, failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/csv_settings.h"
#include "engine/files.h"
#include "engine/report.h"
#include "test_util.h"

namespace vn {
namespace {

using test::TempDir;
using test::write_bytes;
using ::testing::HasSubstr;

struct ExpectedRow {
    std::size_t row_number;
    std::vector<std::string> fields;  // field(i) for every header column i
    std::string mac;
};

struct ReadCase {
    const char* name;
    std::string text;
    std::vector<std::string> header;
    std::size_t mac_column;
    std::vector<ExpectedRow> rows;
};

constexpr std::size_t none = CsvSettingsReader::npos;

const std::string bom = "\xEF\xBB\xBF";

const std::vector<ReadCase> read_cases = {
    {"doubled quotes and commas inside quotes",
     "mac,P1\n\"0A\"\"1\",\"x,y\"\n",
     {"mac", "P1"},
     0,
     {{2, {"0A\"1", "x,y"}, "0A\"1"}}},
    {"line breaks inside quotes are kept as they stand",
     "mac,P1\n\"a\nb\",\"c\r\nd\"\n\"e\rf\",g\n",
     {"mac", "P1"},
     0,
     {{2, {"a\nb", "c\r\nd"}, "a\nb"}, {3, {"e\rf", "g"}, "e\rf"}}},
    {"a quote inside an unquoted field is an ordinary character",
     "mac,P1\na\"b,c\"\"d\"\n",
     {"mac", "P1"},
     0,
     {{2, {"a\"b", "c\"\"d\""}, "a\"b"}}},
    {"text after a closing quote is appended as it stands",
     "mac,P1\n\"ab\"cd,\"x\"  \n",
     {"mac", "P1"},
     0,
     {{2, {"abcd", "x  "}, "abcd"}}},
    {"spaces and case are kept",
     " mac ,MAC\n a , b \n",
     {" mac ", "MAC"},
     none,
     {{2, {" a ", " b "}, ""}}},
    {"rows end at CR",
     "mac,P1\rA,1\rB,2",
     {"mac", "P1"},
     0,
     {{2, {"A", "1"}, "A"}, {3, {"B", "2"}, "B"}}},
    {"rows end at CR LF",
     "mac,P1\r\nA,1\r\nB,2\r\n",
     {"mac", "P1"},
     0,
     {{2, {"A", "1"}, "A"}, {3, {"B", "2"}, "B"}}},
    {"empty lines are skipped and not counted",
     "mac\n\nA\n\r\n\r\nB\n\n",
     {"mac"},
     0,
     {{2, {"A"}, "A"}, {3, {"B"}, "B"}}},
    {"rows of only commas or empty quotes are skipped and not counted",
     "mac,P1\n,\n\"\"\nA,1\n,,,\n\"\",\"\"\r\nB,\n,\r\n,\r\n",
     {"mac", "P1"},
     0,
     {{2, {"A", "1"}, "A"}, {3, {"B", ""}, "B"}}},
    {"a row with text only beyond the header is a row",
     "mac,P1\n,,x\n",
     {"mac", "P1"},
     0,
     {{2, {"", ""}, ""}}},
    {"a row spanning lines counts once",
     "mac,P1\n\"x\ny\nz\",1\n\nB,2\n",
     {"mac", "P1"},
     0,
     {{2, {"x\ny\nz", "1"}, "x\ny\nz"}, {3, {"B", "2"}, "B"}}},
    {"a repeated name takes its later column",
     "P1,mac,P1,mac\na,b,c,d\n",
     {"P1", "mac", "P1", "mac"},
     3,
     {{2, {"c", "d", "c", "d"}, "d"}}},
    {"a byte-order mark at the start is dropped",
     bom + "mac,P1\r\nA,1\r\n",
     {"mac", "P1"},
     0,
     {{2, {"A", "1"}, "A"}}},
    {"only the first byte-order mark is dropped, and one elsewhere stays",
     bom + bom + "mac,P1\nA," + bom + "\n",
     {bom + "mac", "P1"},
     none,
     {{2, {"A", bom}, ""}}},
    {"a byte-order mark before a quoted first name",
     bom + "\"mac\";P1\nA;1\n",
     {"mac", "P1"},
     0,
     {{2, {"A", "1"}, "A"}}},
    {"a header of semicolons makes the whole file semicolon-separated, leftovers skipped",
     "mac;P1;P2\r\n\"a;b\";\"x,y\";\"q\"\"r\"\r\nB;1,5;\"m\nn\"\r\n;\r\n",
     {"mac", "P1", "P2"},
     0,
     {{2, {"a;b", "x,y", "q\"r"}, "a;b"}, {3, {"B", "1,5", "m\nn"}, "B"}}},
    {"a header of tabs (a tab-delimited export) makes the tab the separator",
     "mac\tP1\tP2\r\n\"a\tb\"\t1,5\tx;y\r\nB\t\"q\"\"r\"\t\r\n",
     {"mac", "P1", "P2"},
     0,
     {{2, {"a\tb", "1,5", "x;y"}, "a\tb"}, {3, {"B", "q\"r", ""}, "B"}}},
    {"a semicolon beside tabs in the header chooses the semicolon",
     "mac;P1\tx\nA;1\t2\n",
     {"mac", "P1\tx"},
     0,
     {{2, {"A", "1\t2"}, "A"}}},
    {"a comma in the header keeps commas, semicolons and all",
     "mac,P1;P2\nA,1;2\n",
     {"mac", "P1;P2"},
     0,
     {{2, {"A", "1;2"}, "A"}}},
    {"a semicolon inside quotes does not count",
     "\"mac;P1\"\nA;1\n",
     {"mac;P1"},
     none,
     {{2, {"A;1"}, ""}}},
    {"a comma inside quotes does not count",
     "\"P,1\";\"a\"\",b\";mac\n1;2;3\n",
     {"P,1", "a\",b", "mac"},
     2,
     {{2, {"1", "2", "3"}, "3"}}},
    {"a quoted header name spanning lines",
     "mac;\"P\n1\"\nA;1\n",
     {"mac", "P\n1"},
     0,
     {{2, {"A", "1"}, "A"}}},
    {"a short row has empty missing fields",
     "mac,P1,P2\nA\nB,2\n",
     {"mac", "P1", "P2"},
     0,
     {{2, {"A", "", ""}, "A"}, {3, {"B", "2", ""}, "B"}}},
    {"fields beyond the header are ignored",
     "mac,P1\nA,1,2,\"x\ny\",3\nB,4\n",
     {"mac", "P1"},
     0,
     {{2, {"A", "1"}, "A"}, {3, {"B", "4"}, "B"}}},
    {"an empty file has no columns and no rows", "", {}, none, {}},
    {"a header only", "mac,P1\n", {"mac", "P1"}, 0, {}},
    {"a header only without a line break", "P1,mac", {"P1", "mac"}, 1, {}},
    {"a header with only empty lines after it", "mac\n\n\r\n", {"mac"}, 0, {}},
    {"an empty first line is a header without columns", "\n\nA,1\n", {}, none, {{2, {}, ""}}},
    {"a quoted empty header names one column", "\"\"\nA\n", {""}, none, {{2, {"A"}, ""}}},
    {"UTF-8 text is kept",
     "mac,P1\nA,\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x9E\n",
     {"mac", "P1"},
     0,
     {{2, {"A", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x9E"}, "A"}}},
};

void expect_read(CsvSettingsReader& reader, const ReadCase& c) {
    EXPECT_EQ(reader.header(), c.header);
    EXPECT_EQ(reader.mac_column(), c.mac_column);
    for (const ExpectedRow& expected : c.rows) {
        ASSERT_TRUE(reader.next_row());
        EXPECT_EQ(reader.row_number(), expected.row_number);
        std::vector<std::string> fields;
        for (std::size_t i = 0; i < reader.header().size(); ++i)
            fields.emplace_back(reader.field(i));
        EXPECT_EQ(fields, expected.fields);
        EXPECT_EQ(reader.mac(), expected.mac);
        EXPECT_EQ(reader.field(reader.header().size()), "");
    }
    EXPECT_FALSE(reader.next_row());
    EXPECT_FALSE(reader.next_row());
}

TEST(CsvSettingsReader, ReadsHeaderAndRows) {
    for (const ReadCase& c : read_cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "settings.csv";
        write_bytes(file, c.text);
        CsvSettingsReader reader(file);
        expect_read(reader, c);
    }
}

// The byte-order mark and the separator are found before the header is read, in as many
// pieces as it takes; the smallest pieces put an edge inside the mark and every quote.
TEST(CsvSettingsReader, ReadsTheSameInPiecesOfAnySize) {
    for (const ReadCase& c : read_cases) {
        for (const std::size_t piece : {1, 2, 3, 5}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            CsvSettingsReader reader(c.text, "settings.csv", piece);
            expect_read(reader, c);
        }
    }
}

// Line breaks, doubled quotes and quoted fields straddle the read buffer's edges at every
// offset; rows and line numbers must come out the same wherever the edges fall. The last line
// holds a bad byte, so the message shows whether every physical line was counted once.
TEST(CsvSettingsReader, EachRowKnowsItsPhysicalLinesAndItsOwnColumns) {
    // A stray quote swallows the rows after it; the lines a row spans show where.
    CsvSettingsReader reader("mac,,P1,P1\r\na,b,c,d\n\n\"x\ny\r\nz\",1\n\"e\",\"f\rg\"\n", "s.csv",
                             3);
    struct Row {
        std::size_t first, last;
        std::vector<std::string> own;  // field_at of every column
    };
    const Row rows[] = {{2, 2, {"a", "b", "c", "d"}},
                        {4, 6, {"x\ny\r\nz", "1", "", ""}},
                        {7, 8, {"e", "f\rg", "", ""}}};
    for (const Row& expected : rows) {
        ASSERT_TRUE(reader.next_row());
        SCOPED_TRACE(reader.row_number());
        EXPECT_EQ(reader.first_line(), expected.first);
        EXPECT_EQ(reader.last_line(), expected.last);
        std::vector<std::string> own;
        for (std::size_t i = 0; i < 4; ++i) own.emplace_back(reader.field_at(i));
        EXPECT_EQ(own, expected.own);
    }
    EXPECT_EQ(reader.field(2), "");  // P1 is repeated: field() gives its later column
    EXPECT_FALSE(reader.next_row());
}

TEST(CsvSettingsReader, LargeFileReadsTheSameAcrossBufferEdges) {
    const std::size_t rows = 8000;
    auto row_text = [](std::size_t i) {
        return std::to_string(100000 + i) + ",\"a\"\"\r\nb\",\"\"\r\n";
    };
    const std::size_t row_length = row_text(0).size();
    for (std::size_t padding = 0; padding < row_length; ++padding) {
        SCOPED_TRACE("padding " + std::to_string(padding));
        std::string text = "mac," + std::string(padding, 'p') + ",P2\r\n";
        std::size_t lines = 1;
        for (std::size_t i = 0; i < rows; ++i) {
            text += row_text(i);
            lines += 2;
            if (i % 1000 == 0) {
                text += "\r\n";  // a skipped empty line now and then
                ++lines;
            }
        }
        text += "\xFF\r\n";
        TempDir dir;
        const auto file = dir / "big.csv";
        write_bytes(file, text);

        CsvSettingsReader reader(file);
        ASSERT_EQ(reader.header().size(), 3u);
        std::size_t read = 0;
        try {
            while (reader.next_row()) {
                ASSERT_EQ(reader.row_number(), read + 2);
                ASSERT_EQ(reader.mac(), std::to_string(100000 + read));
                ASSERT_EQ(reader.field(1), "a\"\r\nb");
                ASSERT_EQ(reader.field(2), "");
                ++read;
            }
            ADD_FAILURE() << "the bad last line was not found";
        } catch (const Refused& refused) {
            EXPECT_THAT(refused.what(), HasSubstr("(line " + std::to_string(lines + 1) + ")"));
        }
        EXPECT_EQ(read, rows);
    }
}

struct FailureCase {
    const char* name;
    std::string text;
    std::size_t good_rows;  // rows delivered before the refusal
    std::string message;    // after the quoted file name
};

// Text that is not UTF-8 and a quote that never closes are inputs the program can read but
// not accept: a finding of their rule, not a failure of the system.
Rule rule_of(const FailureCase& c) {
    return c.message.find("UTF-8") != std::string::npos ? Rule::csv_not_utf8 : Rule::csv_open_quote;
}

const std::string fix(msg::save_as_utf8);
const std::string no_partner =
    ": its double quote has no partner, so the field took in every line after it. Please "
    "remove the stray quote or close it, and retry.";

const std::vector<FailureCase> failure_cases = {
    {"invalid UTF-8 in the header", "mac,\xFF\n", 0, " is not valid UTF-8 (line 1)" + fix},
    {"invalid UTF-8 counts physical lines", "mac\nA\n\n\"B\r\nC\rD\xC3\",1\n", 1,
     " is not valid UTF-8 (line 6)" + fix},
    {"lines inside earlier quoted fields are counted", "mac,P1\n\"A\r\nB\rC\",\"\n\"\nD\xFF\n", 1,
     " is not valid UTF-8 (line 6)" + fix},
    {"an overlong encoding", "mac\n\xC0\xAF\n", 0, " is not valid UTF-8 (line 2)" + fix},
    {"a surrogate", "mac\nA\n\xED\xA0\x80\n", 1, " is not valid UTF-8 (line 3)" + fix},
    {"above U+10FFFF", "mac\n\xF4\x90\x80\x80\n", 0, " is not valid UTF-8 (line 2)" + fix},
    {"a sequence cut by a comma", "mac,P1\n\xE2\x82,x\n", 0, " is not valid UTF-8 (line 2)" + fix},
    {"invalid UTF-8 in an ignored field", "mac\nA,\x80\n", 0, " is not valid UTF-8 (line 2)" + fix},
    {"an unclosed quote in a row", "mac\nA\n\"B\nC\n", 1,
     " ends inside the quoted field of row 3, column \"mac\", which begins on line 3" + no_partner},
    {"an unclosed quote after a row spanning lines", "mac,P1\n\"A\nB\"\nC,\"D\n", 1,
     " ends inside the quoted field of row 3, column \"P1\", which begins on line 4" + no_partner},
    {"an unclosed quote in the header", "mac,\"P1\n", 0,
     " ends inside the quoted field of the header, column 2, which begins on line 1" + no_partner},
    {"a doubled quote does not close a field", "mac\n\"A\"\"\n", 0,
     " ends inside the quoted field of row 2, column \"mac\", which begins on line 2" + no_partner},
    {"an unclosed quote under a column without a name", "mac,\nA,\"B\n", 0,
     " ends inside the quoted field of row 2, column 2, which begins on line 2" + no_partner},
};

TEST(CsvSettingsReader, FailsOnBadContentNamingFileAndLine) {
    for (const FailureCase& c : failure_cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "bad.csv";
        write_bytes(file, c.text);
        const std::string expected = "the CSV settings file " + quoted(file) + c.message;
        try {
            CsvSettingsReader reader(file);
            for (std::size_t i = 0; i < c.good_rows; ++i) ASSERT_TRUE(reader.next_row());
            reader.next_row();
            ADD_FAILURE() << "no refusal";
        } catch (const Refused& refused) {
            EXPECT_EQ(refused.what(), expected);
            EXPECT_EQ(refused.finding().rule, rule_of(c));
        }
    }
}

TEST(CsvSettingsReader, FailsWhenTheFileCannotBeOpened) {
    TempDir dir;
    const auto missing = dir / "missing.csv";
    const auto folder = dir / "folder.csv";
    std::filesystem::create_directory(folder);
    const struct {
        std::filesystem::path file;
        std::string message;
    } cases[] = {
        {missing, "cannot open " + quoted(missing) + ": No such file or directory"},
        {folder, "cannot open " + quoted(folder) + ": it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            CsvSettingsReader reader(c.file);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace vn
