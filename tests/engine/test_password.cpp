// Tests of the password rule (its order, its ids, the window's texts) and of wiping secrets.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/finding.h"
#include "engine/password.h"

namespace vn {
namespace {

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST(PasswordRule, EachRefusalHasItsRuleAndTheWindowsText) {
    const struct {
        std::string password;
        std::optional<Rule> rule;
        std::string_view message;
    } cases[] = {
        {"", Rule::password_required, msg::password_required},
        {" \t ", Rule::password_blank, msg::password_blank},
        {std::string(41, 'k'), Rule::password_too_long, msg::password_too_long},
        {"has space", Rule::password_not_ascii, msg::password_not_ascii},
        {"caf\xC3\xA9", Rule::password_not_ascii, msg::password_not_ascii},
        {std::string(40, '~'), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(password_rule_broken(c.password), c.rule);
        EXPECT_EQ(password_problem(c.password), c.message);
    }
}

// A password that breaks several rules gets the first in the order empty, white space only, too
// long, outside ASCII 33 to 126; length counts characters, not bytes. The texts are the window's.
TEST(PasswordRule, TheFirstRuleInOrderWithTheWindowsWords) {
    const std::string required = "XML Password is required since Encrypt XML been checked.";
    const std::string blank = "XML Password cannot be blank space.";
    const std::string too_long = "XML Password can only be 40 digit maximum.";
    const std::string not_ascii = "XML Password can only be ASCII between 33 and 126";
    const struct {
        const char* name;
        std::string password;
        std::optional<Rule> rule;
        std::string message;
    } cases[] = {
        {"empty", "", Rule::password_required, required},
        {"41 spaces: blank before too long", std::string(41, ' '), Rule::password_blank, blank},
        {"a line break", "\n", Rule::password_blank, blank},
        {"Unicode white space", "\xC2\xA0\t\xE3\x80\x80", Rule::password_blank, blank},
        {"41 characters with a space: too long before not ASCII",
         "has space" + std::string(32, 'k'), Rule::password_too_long, too_long},
        {"41 accented letters", repeated("\xC3\xA9", 41), Rule::password_too_long, too_long},
        {"40 accented letters, 80 bytes", repeated("\xC3\xA9", 40), Rule::password_not_ascii,
         not_ascii},
        {"a leading space", " Pa55-w0rd", Rule::password_not_ascii, not_ascii},
        {"a tab inside", "Pa55\tw0rd", Rule::password_not_ascii, not_ascii},
        {"DEL", "Pa55w0rd\x7f", Rule::password_not_ascii, not_ascii},
        {"a control character", "Pa55w0rd\x1f", Rule::password_not_ascii, not_ascii},
        {"one character", "!", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(password_rule_broken(c.password), c.rule);
        EXPECT_EQ(password_problem(c.password), c.message);
    }
}

TEST(PasswordRule, AcceptsEveryCharacterFrom33To126) {
    std::string all;
    for (char c = 33; c <= 126; ++c) all += c;
    for (std::size_t at = 0; at < all.size(); at += 40) {
        const std::string part = all.substr(at, 40);
        SCOPED_TRACE(part);
        EXPECT_EQ(password_rule_broken(part), std::nullopt);
        EXPECT_EQ(password_problem(part), "");
    }
}

TEST(Wipe, OverwritesTheSecretsBytesAndEmptiesIt) {
    // Long enough to live in memory of its own, which wiping keeps: clear() frees nothing.
    std::string secret(64, 'k');
    const char* bytes = secret.data();
    wipe(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), bytes);
    EXPECT_EQ(std::string_view(bytes, 64).find('k'), std::string_view::npos);

    std::string empty;
    wipe(empty);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace vn
