// Tests of what an XML document can hold: the plain bytes, the characters XML allows, comments.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/report.h"
#include "engine/text.h"
#include "engine/txt_template.h"
#include "engine/xml_text.h"

namespace vn {
namespace {

using Names = std::vector<std::string>;

// Every byte that is not a whole allowed character on its own stops the scan, wherever it is in a
// text longer than two blocks of eight and wherever the scan starts; tab, LF, CR, space and DEL
// let it go on.
TEST(SkipPlainXmlBytes, StopsAtTheFirstOtherByteFromAnyStart) {
    // Tab, LF, CR, space and DEL among 24 plain bytes, in three blocks of eight.
    const std::string plain = "ab\tcd\nef\rg hi~\x7fjklmnopqr";
    ASSERT_EQ(plain.size(), 24u);
    for (std::size_t start = 0; start <= plain.size(); ++start)
        EXPECT_EQ(skip_plain_xml_bytes(plain, start), plain.size()) << start;

    for (const char other :
         {'\0', '\x01', '\x08', '\x0b', '\x0c', '\x1f', '\x80', '\xc3', '\xef', '\xff'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(other)));
        EXPECT_FALSE(plain_xml_bytes[static_cast<unsigned char>(other)]);
        for (std::size_t at = 0; at < plain.size(); ++at) {
            std::string text = plain;
            text[at] = other;
            for (std::size_t start = 0; start <= text.size(); ++start) {
                SCOPED_TRACE("at " + std::to_string(at) + ", from " + std::to_string(start));
                EXPECT_EQ(skip_plain_xml_bytes(text, start), start <= at ? at : text.size());
            }
        }
    }
    EXPECT_EQ(skip_plain_xml_bytes(""), 0u);
}

// The form of a value in one pass, eight bytes at a time with the last word ending at the
// text's end: every byte value at every place of texts shorter than, as long as and longer
// than a word (lengths 1 to 19) gives the form its byte alone gives, and a verbatim text is
// one that both escapings leave as it is.
TEST(TextForm, EveryByteAtEveryPlaceOfEveryLength) {
    const auto form_of_byte = [](unsigned char b) {
        if (std::string_view("&<>'\"\t\n\r").find(static_cast<char>(b)) != std::string_view::npos)
            return TextForm::escaped;
        return b >= 0x20 && b <= 0x7f ? TextForm::verbatim : TextForm::other;
    };
    // Verbatim bytes, among them the neighbours of the five (0x21, 0x23, 0x25, 0x28, 0x3d, 0x3f).
    const std::string filler = "a!#%(=?Z9 ~\x7f-;@_bcdef";
    for (std::size_t length = 1; length < 20; ++length) {
        const std::string text(filler.substr(0, length));
        EXPECT_EQ(text_form(text), TextForm::verbatim) << length;
        std::string escaped;
        append_xml_escaped(escaped, text, true);
        EXPECT_EQ(escaped, text);
        for (unsigned b = 0; b < 256; ++b) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string changed = text;
                changed[at] = static_cast<char>(b);
                EXPECT_EQ(text_form(changed), form_of_byte(static_cast<unsigned char>(b)))
                    << "byte " << b << " at " << at << " of " << length;
            }
        }
    }
    // Escaped bytes and one other anywhere: other.
    EXPECT_EQ(text_form("a&b<c>d'e\"f\tg\nh\ri"), TextForm::escaped);
    EXPECT_EQ(text_form("a&b<c>d'e\"f\tg\nh\ri\xc3\xa9"), TextForm::other);
    EXPECT_EQ(text_form("\x01&"), TextForm::other);
    EXPECT_EQ(text_form(""), TextForm::verbatim);
}

// The quick scan takes eight bytes at a time: a character anywhere in a longer text, before,
// inside and after a block of eight, is found or passed as the slow path would.
TEST(XmlTextRule, JudgesEveryCharacterAtEveryPosition) {
    const struct {
        const char* bytes;
        const char* problem;  // empty: allowed
    } characters[] = {
        {"\x01", "holds the character U+0001, which XML does not allow"},
        {"\x0b", "holds the character U+000B, which XML does not allow"},
        {"\x1f", "holds the character U+001F, which XML does not allow"},
        {"\xef\xbf\xbe", "holds the character U+FFFE, which XML does not allow"},
        {"\xef\xbf\xbf", "holds the character U+FFFF, which XML does not allow"},
        {"\xc3", "is not valid UTF-8"},
        {"\xed\xa0\x80", "is not valid UTF-8"},  // a surrogate
        {"\t", ""},
        {"\n", ""},
        {"\r", ""},
        {" ", ""},
        {"\x7f", ""},
        {"\xc3\xa9", ""},
        {"\xef\xbf\xbd", ""},
        {"\xf0\x9f\x98\x80", ""},
    };
    for (const auto& c : characters) {
        for (std::size_t at = 0; at <= 20; ++at) {
            std::string text(20, 'a');
            text.insert(at, c.bytes);
            SCOPED_TRACE(visible(text));
            EXPECT_EQ(xml_text_problem(text), c.problem);
            // After an allowed character, a forbidden one further on is still found.
            if (!*c.problem) {
                EXPECT_EQ(xml_text_problem(text + "\x02"),
                          "holds the character U+0002, which XML does not allow");
            }
        }
    }
    EXPECT_EQ(xml_text_problem(""), "");
}

TEST(XmlTextRule, ACommentMayEndInAHyphenButNotHoldTwoInARow) {
    for (const char* fine : {"-", "floor 2-", "- a -", "a-b-c", "-x"}) {
        EXPECT_EQ(comment_text_problem(fine), "") << fine;
    }
    for (const char* bad : {"--", "a -- b", "ends--", "---"}) {
        EXPECT_EQ(comment_text_problem(bad), "holds \"--\", which an XML comment cannot hold")
            << bad;
    }
    EXPECT_EQ(comment_text_problem("a\x01--"),
              "holds the character U+0001, which XML does not allow");
}

TEST(XmlTextRule, AllowsEachRangeToItsEndAndNamesTheFirstProblem) {
    const struct {
        const char* name;
        std::string text;
        std::string problem;  // empty: allowed
    } cases[] = {
        {"NUL", std::string("a\0b", 3), "holds the character U+0000, which XML does not allow"},
        {"U+0085, a C1 control", "\xC2\x85", ""},
        {"U+D7FF", "\xED\x9F\xBF", ""},
        {"U+E000", "\xEE\x80\x80", ""},
        {"U+FFFD", "\xEF\xBF\xBD", ""},
        {"U+10000", "\xF0\x90\x80\x80", ""},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", ""},
        {"the last surrogate", "\xED\xBF\xBF", "is not valid UTF-8"},
        {"an overlong NUL", "\xC0\x80", "is not valid UTF-8"},
        {"a character before bad UTF-8", "\x01\xC3",
         "holds the character U+0001, which XML does not allow"},
        {"bad UTF-8 before a character", "\xC3\x01", "is not valid UTF-8"},
        {"two characters", "a\x0b\x02", "holds the character U+000B, which XML does not allow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xml_text_problem(c.text), c.problem);
    }
}

TEST(HoldsDoubleHyphen, OnlyTwoAsciiHyphensInARow) {
    const struct {
        std::string text;
        bool holds;
    } cases[] = {
        {"", false},
        {"-", false},
        {"a-b-c", false},
        {"- -", false},
        {"\xE2\x80\x94\xE2\x80\x94", false},  // two em dashes
        {"\xE2\x80\x90\xE2\x80\x90", false},  // two Unicode hyphens
        {"--", true},
        {"a--", true},
        {"--b", true},
        {"a---b", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holds_double_hyphen(c.text), c.holds) << visible(c.text);
    }
}

TEST(XmlTextRule, NamesWhatXmlCannotHold) {
    for (const std::string& good : Names{"", "plain", "tab\tLF\nCR\r",
                                         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xef\xbf\xbd"})
        EXPECT_EQ(xml_text_problem(good), "") << good;
    for (const std::string& bad :
         Names{std::string("\0", 1), "\x01", "\x1f", "\xef\xbf\xbf", "\xed\xa0\x80", "\xc0\xaf",
               "\xf4\x90\x80\x80", "\xe2\x82", "\x80"})
        EXPECT_NE(xml_text_problem(bad), "") << bad;
    EXPECT_EQ(xml_text_problem("a\x02"), "holds the character U+0002, which XML does not allow");
    EXPECT_EQ(xml_text_problem("a\xC3"), "is not valid UTF-8");
}

}  // namespace
}  // namespace vn
