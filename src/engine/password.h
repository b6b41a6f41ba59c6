// The password rule for encrypted copies, and wiping secrets from memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/finding.h"

namespace vn {

namespace msg {
inline constexpr std::string_view password_required =
    "XML Password is required since Encrypt XML been checked.";
inline constexpr std::string_view password_blank = "XML Password cannot be blank space.";
inline constexpr std::string_view password_too_long = "XML Password can only be 40 digit maximum.";
inline constexpr std::string_view password_not_ascii =
    "XML Password can only be ASCII between 33 and 126";
}  // namespace msg

// Why a password (UTF-8) is refused, or empty text when it is accepted: 1 to 40
// characters, each an ASCII character from 33 to 126. The checks run in a fixed order:
// empty, white space only, longer than 40 characters, a character outside 33 to 126.
std::string_view password_problem(std::string_view password);
// The same check as the rule a password breaks (one of the password_ rules), so a front end can
// word it; nothing when the password is accepted.
std::optional<Rule> password_rule_broken(std::string_view password);

// The same check as a finding with the window's message and no value.
std::optional<Finding> password_finding(std::string_view password);

// Overwrites the text's bytes so the secret does not linger in freed memory.
void wipe(std::string& secret);

// Wipes a secret however the scope is left.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& secret) : secret_(secret) {}
    ~WipeOnExit() { wipe(secret_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& secret_;
};

}  // namespace vn
