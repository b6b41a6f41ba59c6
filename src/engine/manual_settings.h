// The manual settings of a Ver 1 run and their field checks, shared by the run and the check.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/finding.h"
#include "engine/mac.h"

namespace vn {

// The window's messages of the field checks, shown after "Error: ".
namespace msg {
inline constexpr std::string_view invalid_mac =
    "MAC Address is invalid, please make sure it is 12 digit with 0 - 9, a - f, A - F.";
inline constexpr std::string_view invalid_units = "Units can only be 1 - 99999";
inline constexpr std::string_view invalid_starting_sip_id =
    "SIP ID can only be number to increment by 1, if you want use characters, please use CSV "
    "file.";
inline constexpr std::string_view invalid_starting_auth_id =
    "Authenticate ID can only be number to increment by 1, if you want use characters, please "
    "use CSV file.";
inline constexpr std::string_view sip_prefix_without_start =
    "SIP User ID Prefix can only be used if valid Starting SIP User ID is specified.";
inline constexpr std::string_view auth_prefix_without_start =
    "SIP Authenticate ID can only be used if a valid Starting SIP Authenticate ID is specified.";
inline constexpr std::string_view empty_mac_list = "Please enter a list of valid MAC addresses.";
inline constexpr std::string_view duplicated_mac_suffix =
    " is a duplicated entry in the MAC address list, Please correct it and retry.";
}  // namespace msg

// The fields of the "Use Manual Settings" tab, as typed.
struct ManualSettings {
    bool sequential = true;  // sequential MAC addresses, else the MAC list
    std::string starting_address;
    std::string units = "1";
    bool step_by_2 = false;
    std::string mac_list;  // plain text, one MAC per line
    std::string sip_id_prefix;
    std::string starting_sip_id;
    std::string auth_id_prefix;
    std::string starting_auth_id;
};

// Told the outcome of each field check, in the order a run makes them.
class ManualCheckListener {
public:
    virtual ~ManualCheckListener() = default;
    // A field check passed (a run clears the status line then, as the window's checks do).
    virtual void accepted() {}
    // A field check failed: true to go on with the remaining checks, false to stop there. A MAC
    // list line's finding has the line and its entry (white space around it dropped) as value.
    virtual bool refused(const Finding& problem) = 0;
};

// What the devices of a run are once every field check has passed.
struct ManualDevices {
    std::vector<std::string> macs;  // listing mode: the MAC of every line, in order
    std::string first_mac;          // sequential mode: the first device's MAC, case as typed
    unsigned units = 0;             // sequential mode: the number of devices
    unsigned step = 1;              // sequential mode: 1, or 2
    std::optional<DecimalCounter> user_id;  // absent when no starting SIP user ID is given
    std::optional<DecimalCounter> auth_id;  // absent when no starting authenticate ID is given
};

// Makes the field checks in the run's order: starting SIP user ID, starting authenticate ID,
// the two prefix rules, text in the prefixes that XML cannot hold, then the starting address and
// units (sequential mode) or the list (listing mode: empty, then each line's MAC and whether an
// earlier line named the same device file). MACs may be written in any form of mac_digits; the
// checks, the duplicate test and the successor work on the 12 digits, and a list line has white
// space around it dropped first. A run stops at the first refusal; a check that goes on gets every
// bad line of the list. The devices come back only when no check failed.
std::optional<ManualDevices> check_manual_settings(const ManualSettings& settings,
                                                   ManualCheckListener& listener);

}  // namespace vn
