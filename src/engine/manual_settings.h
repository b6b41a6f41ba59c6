// The manual settings of a Ver 1 run and their field checks, shared by the run and the check.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/mac.h"
#include "engine/rules.h"

namespace vn {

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

// One failed field check.
struct ManualProblem {
    std::size_t line = 0;        // the MAC list line it is about, from 1; 0 for the other fields
    std::string entry;           // that line as typed, white space around it dropped
    std::string message;         // the status-line message of the check
    std::optional<Rule> rule{};  // the rule it breaks, so a front end can word it its own way
    std::string value{};         // the text that broke it
};

// Told the outcome of each field check, in the order a run makes them.
class ManualCheckListener {
public:
    virtual ~ManualCheckListener() = default;
    // A field check passed (a run clears the status line then, as the window's checks do).
    virtual void accepted() {}
    // A field check failed: true to go on with the remaining checks, false to stop there.
    virtual bool refused(const ManualProblem& problem) = 0;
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
