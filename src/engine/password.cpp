// The password rule for encrypted copies, and wiping secrets from memory.
#include "engine/password.h"

#include <openssl/crypto.h>

#include "engine/text.h"

namespace vn {

namespace {
// Characters, not bytes: every UTF-8 lead byte starts one.
std::size_t character_count(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}
}  // namespace

std::optional<Rule> password_rule_broken(std::string_view password) {
    if (password.empty()) return Rule::password_required;
    if (trim_white_space(password).empty()) return Rule::password_blank;
    if (character_count(password) > 40) return Rule::password_too_long;
    for (unsigned char c : password)
        if (c < 33 || c > 126) return Rule::password_not_ascii;
    return std::nullopt;
}

std::string_view password_problem(std::string_view password) {
    const std::optional<Rule> rule = password_rule_broken(password);
    if (!rule) return {};
    switch (*rule) {
        case Rule::password_required:
            return msg::password_required;
        case Rule::password_blank:
            return msg::password_blank;
        case Rule::password_too_long:
            return msg::password_too_long;
        case Rule::password_not_ascii:
            return msg::password_not_ascii;
        default:
            return {};  // no other rule is a password's
    }
}

std::optional<Finding> password_finding(std::string_view password) {
    const std::optional<Rule> rule = password_rule_broken(password);
    if (!rule) return std::nullopt;
    // The finding names the rule only: a password is never shown.
    return Finding{*rule, Severity::problem, std::string(password_problem(password))};
}

void wipe(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

}  // namespace vn
