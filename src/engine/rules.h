// Ids of the input rules whose window messages name the window's fields, so each front end can
// word a broken rule in its own terms (the command line names its flags).
#pragma once

#include <cstddef>
#include <string>

namespace vn {

// One id per rule; the window's text of each stays beside its check (msg:: in mac.h,
// password.h, generate.h).
enum class Rule {
    no_csv_file,                // no CSV settings file chosen
    starting_mac,               // the starting MAC is not 12 hexadecimal digits
    units,                      // the number of units is not 1 to 99999
    starting_sip_id,            // the starting SIP user ID holds more than digits
    starting_auth_id,           // the starting authenticate ID holds more than digits
    sip_prefix_without_start,   // a SIP user ID prefix without a starting ID
    auth_prefix_without_start,  // an authenticate ID prefix without a starting ID
    empty_mac_list,             // the MAC list is empty
    mac_list_line,              // a line of the MAC list is not 12 hexadecimal digits
    duplicated_mac,             // a MAC appears twice in the MAC list
    password_required,          // the password is empty
    password_blank,             // the password is white space only
    password_too_long,          // the password has more than 40 characters
    password_not_ascii,         // the password holds a character outside ASCII 33 to 126
};

// A broken rule as the engine reports it: the rule, and where and by what it was broken.
struct RuleBreach {
    Rule rule;
    std::string value{};   // the text that broke it (a MAC); empty for a password, never shown
    std::size_t line = 0;  // the MAC list line it is on, from 1; 0 for other rules
};

}  // namespace vn
