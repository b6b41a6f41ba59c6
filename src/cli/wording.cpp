// The command line's words for the findings whose window words name the window's fields.
#include "cli/wording.h"

#include "engine/text.h"

namespace vn::cli {

namespace {

// What every password rule asks for, after the one that was broken.
constexpr const char* password_wanted = "; --encrypt needs 1 to 40 ASCII characters from 33 to 126";

std::string line_of_list(const Finding& finding) {
    return "--mac-list line " + std::to_string(finding.line);
}

}  // namespace

std::string cli_wording(const Finding& breach) {
    switch (breach.rule) {
        case Rule::no_template:
            return "--template needs the name of a template file";
        case Rule::no_output_folder:
            return "--output needs the name of a folder";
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
            return line_of_list(breach) + ": \"" + visible(breach.value) +
                   "\" is not 12 hexadecimal digits";
        case Rule::duplicated_mac:
            return line_of_list(breach) + ": " + visible(breach.value) +
                   " is listed twice (letter case aside); give each MAC once";
        case Rule::sip_prefix_text:
            return "--sip-id-prefix " + breach.detail;
        case Rule::auth_prefix_text:
            return "--auth-id-prefix " + breach.detail;
        case Rule::xml_header:
            return "--header " + breach.detail;
        case Rule::no_mac_column:
            return "the CSV settings file has no column named exactly \"mac\", so row " +
                   std::to_string(breach.row) + " has no MAC address";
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
        default:
            break;
    }
    // A report's box is printed before; its one-line follow-up closes it, as in the window.
    if (!breach.report_title.empty()) return breach.follow_up;
    return breach.text;
}

}  // namespace vn::cli
