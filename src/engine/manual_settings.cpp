// The manual settings of a Ver 1 run and their field checks, shared by the run and the check.
#include "engine/manual_settings.h"

#include <string_view>
#include <utility>

#include "engine/text.h"
#include "engine/xml_text.h"

namespace vn {

namespace {

// The prefix fields as their errors name them.
constexpr std::string_view sip_id_prefix_field = "SIP User ID Prefix";
constexpr std::string_view auth_id_prefix_field = "SIP Authenticate ID Prefix";

class Checks {
public:
    explicit Checks(ManualCheckListener& listener) : listener_(listener) {}

    // False when the checking stops here.
    bool check(bool accepted, Rule rule, const std::string& value, std::string_view message,
               std::size_t line = 0) {
        if (accepted) {
            listener_.accepted();
            return true;
        }
        return refuse(rule, value, std::string(message), line);
    }
    bool refuse(Rule rule, const std::string& value, std::string message, std::size_t line = 0,
                std::string detail = {}) {
        failed_ = true;
        Finding finding{rule, Severity::problem, std::move(message)};
        finding.value = value;
        finding.detail = std::move(detail);
        finding.line = line;
        // A list names its lines; the window's message does not.
        if (line != 0)
            finding.place = "MAC list line " + std::to_string(line) + " \"" + visible(value) + "\"";
        return listener_.refused(finding);
    }
    bool failed() const { return failed_; }

private:
    ManualCheckListener& listener_;
    bool failed_ = false;
};

// The counter of a starting ID field: absent when the field is empty.
bool read_starting_id(const std::string& text, Rule rule, std::string_view message, Checks& checks,
                      std::optional<DecimalCounter>& counter) {
    if (text.empty()) return true;
    const bool digits = is_decimal_digits(text);
    if (digits) counter.emplace(text);
    return checks.check(digits, rule, text, message);
}

bool check_sequential(const ManualSettings& settings, ManualDevices& devices, Checks& checks) {
    // The address as typed: white space around it is refused, as it always was.
    devices.first_mac = mac_digits(settings.starting_address);
    if (!checks.check(is_valid_mac(devices.first_mac), Rule::starting_mac,
                      settings.starting_address, msg::invalid_mac))
        return false;
    const std::optional<unsigned> units = parse_units(settings.units);
    if (!checks.check(units.has_value(), Rule::units, settings.units, msg::invalid_units))
        return false;
    devices.units = units.value_or(0);
    devices.step = settings.step_by_2 ? 2 : 1;
    return true;
}

bool check_listing(const ManualSettings& settings, ManualDevices& devices, Checks& checks) {
    if (settings.mac_list.empty())
        return checks.refuse(Rule::empty_mac_list, {}, std::string(msg::empty_mac_list));
    DeviceMacs seen;  // entries equal but for case would write one device file
    std::size_t line = 0;
    for (const std::string& text : split_mac_list(settings.mac_list)) {
        ++line;
        const std::string entry = trim_white_space(text);
        std::string mac = mac_digits(entry);
        const bool valid = is_valid_mac(mac);
        if (!checks.check(valid, Rule::mac_list_line, entry, msg::invalid_mac, line)) return false;
        if (!valid) continue;
        if (seen.insert(mac, 0)) {
            if (!checks.refuse(Rule::duplicated_mac, entry,
                               entry + std::string(msg::duplicated_mac_suffix), line))
                return false;
            continue;
        }
        devices.macs.push_back(std::move(mac));
    }
    return true;
}

}  // namespace

std::optional<ManualDevices> check_manual_settings(const ManualSettings& settings,
                                                   ManualCheckListener& listener) {
    Checks checks(listener);
    ManualDevices devices;
    if (!read_starting_id(settings.starting_sip_id, Rule::starting_sip_id,
                          msg::invalid_starting_sip_id, checks, devices.user_id))
        return std::nullopt;
    if (!read_starting_id(settings.starting_auth_id, Rule::starting_auth_id,
                          msg::invalid_starting_auth_id, checks, devices.auth_id))
        return std::nullopt;
    // A prefix of spaces only is a prefix too.
    if (!settings.sip_id_prefix.empty() && settings.starting_sip_id.empty() &&
        !checks.refuse(Rule::sip_prefix_without_start, settings.sip_id_prefix,
                       std::string(msg::sip_prefix_without_start)))
        return std::nullopt;
    if (!settings.auth_id_prefix.empty() && settings.starting_auth_id.empty() &&
        !checks.refuse(Rule::auth_prefix_without_start, settings.auth_id_prefix,
                       std::string(msg::auth_prefix_without_start)))
        return std::nullopt;
    // The prefixes go into every device file as typed.
    const struct {
        const std::string& text;
        std::string_view field;
        Rule rule;
    } prefixes[] = {{settings.sip_id_prefix, sip_id_prefix_field, Rule::sip_prefix_text},
                    {settings.auth_id_prefix, auth_id_prefix_field, Rule::auth_prefix_text}};
    for (const auto& prefix : prefixes) {
        if (const std::string problem = xml_text_problem(prefix.text);
            !problem.empty() &&
            !checks.refuse(prefix.rule, prefix.text,
                           "The " + std::string(prefix.field) + " " + problem + ".", 0, problem))
            return std::nullopt;
    }
    const bool go_on = settings.sequential ? check_sequential(settings, devices, checks)
                                           : check_listing(settings, devices, checks);
    if (!go_on || checks.failed()) return std::nullopt;
    return devices;
}

}  // namespace vn
