// The Ver 1 run from manual settings: sequential or listed MAC addresses, counting SIP IDs.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/files.h"
#include "engine/generate.h"
#include "engine/mac.h"
#include "engine/txt_template.h"
#include "engine/ver1_document.h"
#include "engine/xml_text.h"

namespace vn {

namespace {

// The prefix fields as their errors name them.
constexpr std::string_view sip_id_prefix_field = "SIP User ID Prefix";
constexpr std::string_view auth_id_prefix_field = "SIP Authenticate ID Prefix";

// One SIP account ID of the devices: a fixed prefix and a counter, or nothing at all.
class AccountId {
public:
    AccountId(std::string_view prefix, std::optional<DecimalCounter> counter)
        : escaped_prefix_(xml_escape(prefix)), counter_(std::move(counter)) {}

    // The value for the current device, escaped for the table (digits need no escaping).
    std::string value() const { return counter_ ? escaped_prefix_ + counter_->text() : ""; }
    void advance() {
        if (counter_) counter_->increment();
    }

private:
    std::string escaped_prefix_;
    std::optional<DecimalCounter> counter_;
};

// The two keys of the table that receive the account, chosen by the template read last.
struct AccountKeys {
    std::string user_id;
    std::string auth_id;
};

AccountKeys account_keys(AccountPair sign) {
    switch (sign) {
        case AccountPair::p4060:
            return {"P4060", "P4090"};
        case AccountPair::p3060:
            return {"P3060", "P3090"};
        default:
            return {"P35", "P36"};
    }
}

// A field check as the window makes it: a refusal puts its message on the status line, an
// acceptance clears the status line.
bool check(bool accepted, const RuleBreach& breach, std::string_view message, Reporter& reporter) {
    if (accepted)
        reporter.clear();
    else
        reporter.rule_broken(breach, std::string(message));
    return accepted;
}

// The device steps, the same for every device of a run.
class DeviceWriter {
public:
    DeviceWriter(PValues& table, AccountKeys keys, AccountId user_id, AccountId auth_id,
                 const OutputOptions& output, Reporter& reporter)
        : table_(table),
          keys_(std::move(keys)),
          user_id_(std::move(user_id)),
          auth_id_(std::move(auth_id)),
          output_(output),
          reporter_(reporter) {}

    // False when the user has asked to cancel after this device.
    bool write(std::string_view mac) {
        table_.set_p_value(keys_.user_id, user_id_.value());
        table_.set_p_value(keys_.auth_id, auth_id_.value());
        // Only the two account entries change from device to device (the first device may
        // add them), so the text around them is made once.
        if (!layout_)
            layout_.emplace(
                table_,
                std::vector<std::size_t>{table_.find(keys_.user_id), table_.find(keys_.auth_id)},
                output_.header);
        write_ver1_document(output_.output_folder, mac, *layout_, table_, output_.line_ending,
                            buffer_);
        const bool go_on = finish_device(output_, mac, reporter_);
        user_id_.advance();
        auth_id_.advance();
        return go_on;
    }

private:
    PValues& table_;
    AccountKeys keys_;
    AccountId user_id_;
    AccountId auth_id_;
    const OutputOptions& output_;
    Reporter& reporter_;
    std::optional<Ver1Layout> layout_;
    std::string buffer_;  // one allocation for the text of every device file
};

// The counter of a starting ID field: absent when the field is empty; nothing (after the
// status-line error) when the field holds anything but digits.
bool read_starting_id(const std::string& text, Rule rule, std::string_view message,
                      Reporter& reporter, std::optional<DecimalCounter>& counter) {
    if (text.empty()) return true;
    if (!check(is_decimal_digits(text), {rule, text}, message, reporter)) return false;
    counter.emplace(text);
    return true;
}

Outcome run_sequential(const Ver1ManualJob& job, DeviceWriter& devices, Reporter& reporter) {
    if (!check(is_valid_mac(job.starting_address), {Rule::starting_mac, job.starting_address},
               msg::invalid_mac, reporter))
        return Outcome::stopped;
    const std::optional<unsigned> units = parse_units(job.units);
    if (!check(units.has_value(), {Rule::units, job.units}, msg::invalid_units, reporter))
        return Outcome::stopped;
    const unsigned step = job.step_by_2 ? 2 : 1;

    // The first device keeps the case typed; its successors are lower case.
    std::string mac = job.starting_address;
    reporter.devices_expected(*units);
    for (unsigned device = 1;; ++device) {
        if (!devices.write(mac)) return Outcome::cancelled;
        if (device == *units) break;
        mac = mac_successor(mac, step);
    }
    return Outcome::completed;
}

Outcome run_listing(const Ver1ManualJob& job, DeviceWriter& devices, Reporter& reporter) {
    if (job.mac_list.empty()) {
        reporter.rule_broken({Rule::empty_mac_list}, std::string(msg::empty_mac_list));
        return Outcome::stopped;
    }
    // Every line is checked before the first device file is written.
    std::vector<std::string> macs;
    DeviceMacs seen;  // entries equal but for case would write one device file
    std::size_t line_number = 0;
    for (const std::string& line : split_mac_list(job.mac_list)) {
        std::string mac = trim_white_space(line);
        ++line_number;
        if (!check(is_valid_mac(mac), {Rule::mac_list_line, mac, line_number}, msg::invalid_mac,
                   reporter))
            return Outcome::stopped;
        if (seen.insert(mac, 0)) {
            reporter.rule_broken({Rule::duplicated_mac, mac, line_number},
                                 mac + std::string(msg::duplicated_mac_suffix));
            return Outcome::stopped;
        }
        macs.push_back(std::move(mac));
    }
    reporter.devices_expected(macs.size());
    for (const std::string& mac : macs)
        if (!devices.write(mac)) return Outcome::cancelled;
    return Outcome::completed;
}

}  // namespace

Outcome run_ver1_manual(const Ver1ManualJob& job, Reporter& reporter) {
    TxtTemplate read = prepare_txt(path_from_utf8(job.template_path), job.sign, reporter);
    reporter.sign_read(read.sign);
    std::optional<PValues>& table = read.table;
    if (!table) return Outcome::stopped;
    // Template failures come before the fields are checked.
    if (const std::string error = ver1_template_error(*table, job.output.header); !error.empty()) {
        reporter.error(error);
        return Outcome::stopped;
    }

    std::optional<DecimalCounter> user_counter;
    if (!read_starting_id(job.starting_sip_id, Rule::starting_sip_id, msg::invalid_starting_sip_id,
                          reporter, user_counter))
        return Outcome::stopped;
    std::optional<DecimalCounter> auth_counter;
    if (!read_starting_id(job.starting_auth_id, Rule::starting_auth_id,
                          msg::invalid_starting_auth_id, reporter, auth_counter))
        return Outcome::stopped;

    // A prefix of spaces only is a prefix too.
    if (!job.sip_id_prefix.empty() && job.starting_sip_id.empty()) {
        reporter.rule_broken({Rule::sip_prefix_without_start, job.sip_id_prefix},
                             std::string(msg::sip_prefix_without_start));
        return Outcome::stopped;
    }
    if (!job.auth_id_prefix.empty() && job.starting_auth_id.empty()) {
        reporter.rule_broken({Rule::auth_prefix_without_start, job.auth_id_prefix},
                             std::string(msg::auth_prefix_without_start));
        return Outcome::stopped;
    }
    // The prefixes go into every device file as typed.
    for (const auto& [prefix, name] : {std::pair{&job.sip_id_prefix, sip_id_prefix_field},
                                       std::pair{&job.auth_id_prefix, auth_id_prefix_field}}) {
        if (const std::string problem = xml_text_problem(*prefix); !problem.empty()) {
            reporter.error("The " + std::string(name) + " " + problem + ".");
            return Outcome::stopped;
        }
    }

    DeviceWriter devices(
        *table, account_keys(read.sign), AccountId(job.sip_id_prefix, std::move(user_counter)),
        AccountId(job.auth_id_prefix, std::move(auth_counter)), job.output, reporter);
    const Outcome outcome = job.sequential ? run_sequential(job, devices, reporter)
                                           : run_listing(job, devices, reporter);
    if (outcome == Outcome::completed) return finish_run(job.output, reporter);
    return outcome;
}

}  // namespace vn
