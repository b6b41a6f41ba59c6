// The command line's wording of the rules whose window messages name the window's fields.
#include "cli/wording.h"

namespace vn::cli {

namespace {

// What every password rule asks for, after the one that was broken.
constexpr const char* password_wanted = "; --encrypt needs 1 to 40 ASCII characters from 33 to 126";

std::string line_of_list(const RuleBreach& breach) {
    return "--mac-list line " + std::to_string(breach.line);
}

}  // namespace

std::string cli_wording(const RuleBreach& breach) {
    switch (breach.rule) {
        case Rule::no_csv_file:
            return "--csv needs the name of a CSV settings file";
        case Rule::starting_mac:
            return "--start-mac must be 12 hexadecimal digits";
        case Rule::units:
            return "--units must be 1 to 99999";
        case Rule::starting_sip_id:
            return "--start-sip-id must be digits; put letters in --sip-id-prefix";
        case Rule::starting_auth_id:
            return "--start-auth-id must be digits; put letters in --auth-id-prefix";
        case Rule::sip_prefix_without_start:
            return "--sip-id-prefix needs --start-sip-id, the number the SIP user IDs count "
                   "up from";
        case Rule::auth_prefix_without_start:
            return "--auth-id-prefix needs --start-auth-id, the number the authenticate IDs "
                   "count up from";
        case Rule::empty_mac_list:
            return "the MAC list of --mac-list is empty: give one MAC of 12 hexadecimal digits "
                   "per line";
        case Rule::mac_list_line:
            if (breach.value.empty())
                return line_of_list(breach) +
                       " is empty: give one MAC of 12 hexadecimal digits per line";
            return line_of_list(breach) + ": \"" + breach.value + "\" is not 12 hexadecimal digits";
        case Rule::duplicated_mac:
            return line_of_list(breach) + ": " + breach.value +
                   " is listed twice (letter case aside); give each MAC once";
        case Rule::password_required:
            return std::string("the password is empty") + password_wanted;
        case Rule::password_blank:
            return std::string("the password is only white space") + password_wanted;
        case Rule::password_too_long:
            return std::string("the password is longer than 40 characters") + password_wanted;
        case Rule::password_not_ascii:
            return std::string(
                       "the password holds a space or a character outside ASCII 33 to "
                       "126") +
                   password_wanted;
    }
    return "a rule of the inputs is broken";  // every rule is worded above
}

}  // namespace vn::cli
