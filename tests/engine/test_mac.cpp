// Tests of the MAC checks, the MAC successor, MAC list splitting, trimming and the ID counters.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/mac.h"

namespace vn {
namespace {

// Checks the MAC and counter functions with tables of input and expected result, without touching
// files. Validity, number and successor treat a MAC as hexadecimal digits, while DeviceMacs
// remembers the MACs it was given and answers a repeated one with the row of the first. Its tests
// depend on the order of their inserts, because one object carries its contents from step to step.
// The remaining tables cover units, spreadsheet numbers, list splitting and the decimal counter,
// with emphasis on the ends of each range.
TEST(MacCheck, AcceptsTwelveHexDigitsOfEitherCase) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"0a1b2c000001", true},
        {"0A1B2C0000FF", true},
        {"abcdefABCDEF", true},
        {"", false},
        {"0a1b2c00000", false},
        {"0a1b2c0000011", false},
        {" 0a1b2c000001", false},
        {"0a1b2c000001 ", false},
        {"0a1b2c00000g", false},
        {"0a:1b:2c:00:00:01", false},
        {"0a1b2c-00001", false},
        // full-width digits are not hexadecimal digits
        {"0a1b2c00000\xEF\xBC\x91", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Separators and surrounding spaces are refused here, so a written form such as
        // 0a:1b:2c:00:00:01 has to be reduced to its digits before this check.
        EXPECT_EQ(is_valid_mac(c.text), c.valid);
    }
}

// A valid MAC's number, whatever the letter case; nothing for every text that is not one.
TEST(MacNumber, IsTheNumberOfTwelveHexDigitsOnly) {
    const struct {
        const char* text;
        // Optional because 0 is a real result: twelve zeros are a valid MAC and must differ from a
        // refused text.
        std::optional<std::uint64_t> number;
    } cases[] = {
        {"0a1b2c000001", 0x0a1b2c000001}, {"0A1B2C0000FF", 0x0a1b2c0000ff},
        {"abcdefABCDEF", 0xabcdefabcdef}, {"000000000000", 0},
        {"ffffffffffff", 0xffffffffffff}, {"", std::nullopt},
        {"0a1b2c00000", std::nullopt},    {"0a1b2c0000011", std::nullopt},
        {"0a1b2c00000g", std::nullopt},   {"0a1b2c00000:", std::nullopt},
        {"0a1b2c00000@", std::nullopt},   {" 0a1b2c00001", std::nullopt},
    };
    // In ASCII the colon follows 9, the @ precedes A and g follows f, so the refused texts probe
    // the edges of the digit ranges.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mac_number(c.text), c.number);
        EXPECT_EQ(mac_number(c.text).has_value(), is_valid_mac(c.text));
    }
    // By its number a MAC is the device its text names, and the other way round.
    DeviceMacs macs(true);
    EXPECT_EQ(macs.insert("0A1B2C0000FF", 2), std::nullopt);
    // Inserted as text with row 2, then found by its number, which returns that row and not the
    // new 3.
    EXPECT_EQ(macs.insert(std::uint64_t{0x0a1b2c0000ff}, 3), std::optional<std::size_t>(2));
    EXPECT_EQ(macs.insert(std::uint64_t{0x0a1b2c000100}, 4), std::nullopt);
    EXPECT_TRUE(macs.contains("0a1b2c000100"));
    EXPECT_EQ(macs.insert("0a1b2c000100", 5), std::optional<std::size_t>(4));
}

// What a spreadsheet makes of a MAC typed into a cell formatted as a number.
TEST(SpreadsheetNumber, IsANumberThatIsNotTwelveDigits) {
    const struct {
        const char* mac;
        bool number;
    } cases[] = {
        {"3048123447", true},
        {"1.12233E+11", true},
        {"1,12233E+11", true},
        {"1.12E11", true},
        {"112233445566.0", true},
        {"1e-3", true},
        {"12345678901", true},
        {"1234567890123", true},
        {"001122334455", false},
        {"0a1b2c000001", false},
        {"a1b2c000001", false},
        {"1.", false},
        {"E+11", false},
        {"1.2.3", false},
        {"", false},
        {"00:11:22:33:44:55", false},
        {"12 34", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mac);
        // For plain digits the length decides: 11 or 13 of them are a number, 12 are a MAC. A
        // decimal point, a comma or an exponent makes a number too, but only with digits on both
        // sides of the mark, so "1." and "E+11" are none.
        EXPECT_EQ(is_spreadsheet_number(c.mac), c.number);
    }
}

TEST(UnitsCheck, AcceptsOneTo99999WithLeadingZeros) {
    const struct {
        std::string text;
        std::optional<unsigned> value;
    } cases[] = {
        {"1", 1u},
        {"99999", 99999u},
        {"00012", 12u},
        {"0000000000000000000000000000000000000000000099999", 99999u},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"00000", std::nullopt},
        {"100000", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"\xEF\xBC\x91", std::nullopt},  // full-width one
        // forty digits: refused without the value wrapping around into the range
        {"1000000000000000000000000000000000000005", std::nullopt},
        {"4294967297", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Leading zeros don't count towards the size, so a very long text can still be 99999.
        // 4294967297 is 2^32 + 1 and would become 1 if the value wrapped in 32 bits.
        EXPECT_EQ(parse_units(c.text), c.value);
    }
}

TEST(DecimalDigitsCheck, AcceptsOnlyAsciiDigits) {
    const struct {
        // A std::string, so that the last text can hold a NUL after its 1; read as a C string it
        // would look like a valid "1".
        std::string text;
        bool valid;
    } cases[] = {
        {"0", true},
        {"0042", true},
        {"123456789012345678901234567890", true},
        {"", false},
        {"12a", false},
        {" 12", false},
        {"12 ", false},
        {"-1", false},
        {"\xEF\xBC\x91\xEF\xBC\x92", false},
        {"1.5", false},
        {std::string("1\0", 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_decimal_digits(c.text), c.valid);
    }
}

TEST(DeviceMacs, MacsEqualButForCaseAreOneDevice) {
    DeviceMacs macs(true);
    const struct {
        const char* mac;
        std::size_t row;
        // The row of the first insert, or nothing if the MAC is new.
        std::optional<std::size_t> earlier;
    } steps[] = {
        {"000b82100001", 2, std::nullopt},
        {"000b82100002", 3, std::nullopt},
        {"000B82100001", 4, 2},  // twelve digits, other case
        {"0a1b2c", 5, std::nullopt},
        {"0A1B2C", 6, 5},                    // other text, other case
        {" 000b82100001", 7, std::nullopt},  // a space makes another file name
        {"000000000000", 8, std::nullopt},   // the number 0 is a MAC like any other
        {"000000000000", 9, 8},
        {"", 10, std::nullopt},
        {"", 11, 10},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.mac);
        // A repeat keeps the first row: twelve zeros inserted at 8 and again at 9 give 8.
        EXPECT_EQ(macs.insert(step.mac, step.row), step.earlier);
    }
    // Ten inserts, four of them repeats, leave six.
    EXPECT_EQ(macs.size(), 6u);

    DeviceMacs without_rows;
    EXPECT_EQ(without_rows.insert("AABBCCDDEEFF", 3), std::nullopt);
    // Without kept rows a repeat is still reported, but as row 0. Callers have to test whether
    // there is a value, not whether it is nonzero.
    EXPECT_EQ(without_rows.insert("aabbccddeeff", 4), std::optional<std::size_t>(0));
}

TEST(DeviceMacs, KeepsEveryOneOfManyMacsAcrossGrowth) {
    // Sequential MACs (neighbours in one table region) and scattered ones, with their rows.
    DeviceMacs macs(true);
    std::vector<std::string> added;
    for (std::uint64_t i = 0; i < 150000; ++i) {
        // Odd i give neighbouring numbers, even i scattered ones cut to 48 bits. The product can
        // pass 64 bits for the largest i; unsigned arithmetic wraps there and leaves the low 48
        // bits right. The multiplier is twice an odd number, so different even i in this range
        // don't meet.
        const std::uint64_t number =
            i % 2 ? 0x0a1b2c000000 + i : (i * 0x9E3779B97F4Aull) & 0xffffffffffff;
        // Twelve digits and the closing NUL; the 48 bit values never need more.
        char text[13];
        std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(number));
        // Row i + 2, as if a header took row 1. The assertion also shows that no two of the
        // numbers are equal.
        ASSERT_EQ(macs.insert(text, i + 2), std::nullopt) << text;
        added.emplace_back(text);
    }
    EXPECT_EQ(macs.size(), added.size());
    // Looks up every 997th MAC, 151 in all, in upper case. The row 1 passed with it must not
    // replace the row kept from the first insert.
    for (std::size_t i = 0; i < added.size(); i += 997) {
        std::string upper = added[i];
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(macs.insert(upper, 1), std::optional<std::size_t>(i + 2)) << upper;
    }
    // The repeated inserts must not have added anything.
    EXPECT_EQ(macs.size(), added.size());
}

TEST(MacSuccessor, AddsTheStepInLowerCaseHexadecimal) {
    const struct {
        const char* mac;
        unsigned step;
        const char* next;
    } cases[] = {
        {"0a1b2c000001", 1, "0a1b2c000002"},
        {"0A1B2C0000FF", 1, "0a1b2c000100"},
        {"0a1b2c0000ff", 1, "0a1b2c000100"},
        {"0a1b2c000001", 2, "0a1b2c000003"},
        {"0a1b2c00000f", 2, "0a1b2c000011"},
        {"000000000000", 1, "000000000001"},
        {"00000000fffe", 2, "000000010000"},
        {"ABCDEF000009", 1, "abcdef00000a"},
        {"ffffffffffff", 1, "1000000000000"},
        {"FFFFFFFFFFFE", 2, "1000000000000"},
        {"ffffffffffff", 2, "1000000000001"},
        {"1000000000000", 1, "1000000000001"},
        {"fffffffffffff", 1, "10000000000000"},
        {"ffffffffffffffff", 1, "10000000000000000"},  // beyond 64 bits: still exact
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mac) + " + " + std::to_string(c.step));
        // Leading zeros are kept, so 00000000fffe + 2 gives 000000010000. Past the last MAC the
        // text grows instead of wrapping to zero: ffffffffffff + 1 has 13 digits and is no longer
        // a valid MAC.
        EXPECT_EQ(mac_successor(c.mac, c.step), c.next);
    }
}

TEST(MacSuccessor, ChainsFromTheTypedCase) {
    std::string mac = "0A1B2C0000FE";
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        // Stored before stepping, so the first entry keeps its typed case and only the successors
        // are in lower case.
        seen.push_back(mac);
        mac = mac_successor(mac, 1);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0A1B2C0000FE", "0a1b2c0000ff", "0a1b2c000100"}));
}

TEST(MacList, SplitsAtEveryKindOfLineBreak) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* name;
        // Some literals are split before the b because b is a hexadecimal digit and would
        // otherwise be read as part of the escape.
        std::string text;
        Lines lines;
    } cases[] = {
        {"empty", "", {}},
        {"one line", "a", {"a"}},
        {"LF", "a\nb", {"a", "b"}},
        {"CR", "a\rb", {"a", "b"}},
        {"CR LF is one break", "a\r\nb", {"a", "b"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"VT", "a\vb", {"a", "b"}},
        {"FF", "a\fb", {"a", "b"}},
        {"U+001C",
         "a\x1c"
         "b",
         {"a", "b"}},
        {"U+001D",
         "a\x1d"
         "b",
         {"a", "b"}},
        {"U+001E",
         "a\x1e"
         "b",
         {"a", "b"}},
        {"U+0085",
         "a\xC2\x85"
         "b",
         {"a", "b"}},
        {"U+2028",
         "a\xE2\x80\xA8"
         "b",
         {"a", "b"}},
        {"U+2029",
         "a\xE2\x80\xA9"
         "b",
         {"a", "b"}},
        {"trailing LF", "a\nb\n", {"a", "b"}},
        {"trailing CR LF", "a\r\n", {"a"}},
        {"trailing U+2029", "a\xE2\x80\xA9", {"a"}},
        {"break only", "\n", {""}},
        {"two trailing breaks", "a\n\n", {"a", ""}},
        {"empty line between", "a\n\nb", {"a", "", "b"}},
        {"leading break", "\na", {"", "a"}},
        // not breaks: U+001F, tab, U+00A0, U+2027 and a lone C2 byte
        {"not breaks", "a\x1f\t\xC2\xA0\xE2\x80\xA7\xC2", {"a\x1f\t\xC2\xA0\xE2\x80\xA7\xC2"}},
        {"spaces kept", " a \n b ", {" a ", " b "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A break ends a line and does not open another: "a\nb\n" gives two lines, and "a\n\n"
        // gives "a" and one empty line. In CR CR LF the first CR is a break by itself and the
        // second forms one with the LF.
        EXPECT_EQ(split_mac_list(c.text), c.lines);
    }
}

TEST(DecimalCounter, DropsLeadingZerosAndCountsWithCarry) {
    const struct {
        std::string start;
        // Its length also sets how often the loop below increments: three texts mean two steps.
        std::vector<std::string> texts;  // the start, then after each increment
    } cases[] = {
        {"1000", {"1000", "1001", "1002"}},
        {"0042", {"42", "43"}},
        {"0", {"0", "1"}},
        {"0000", {"0", "1"}},
        {"9", {"9", "10", "11"}},
        {"0199", {"199", "200"}},
        {std::string(20, '9'),
         {std::string(20, '9'), "1" + std::string(20, '0'), "1" + std::string(19, '0') + "1"}},
        {"123456789012345678901234567890",
         {"123456789012345678901234567890", "123456789012345678901234567891"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // The start may exceed 64 bits: twenty nines become a 1 with twenty zeros, so the carry
        // has to be able to lengthen the text.
        DecimalCounter counter(c.start);
        // Read before the first increment, which shows that leading zeros are already gone at the
        // start: 0042 reads 42, and 0000 keeps a single 0.
        std::vector<std::string> texts{counter.text()};
        while (texts.size() < c.texts.size()) {
            counter.increment();
            texts.push_back(counter.text());
        }
        EXPECT_EQ(texts, c.texts);
    }
}

}  // namespace
}  // namespace vn
