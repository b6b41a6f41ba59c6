// The Ver 1 run from manual settings: sequential or listed MAC addresses, counting SIP IDs.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/files.h"
#include "engine/generate.h"
#include "engine/mac.h"
#include "engine/manual_settings.h"
#include "engine/txt_template.h"
#include "engine/ver1_document.h"

namespace vn {

namespace {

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

// The field checks as the window makes them: a refusal puts its message on the status line
// and ends the run, an acceptance clears the status line.
class RunChecks : public ManualCheckListener {
public:
    explicit RunChecks(Reporter& reporter) : reporter_(reporter) {}
    void accepted() override { reporter_.clear(); }
    bool refused(const Finding& problem) override {
        reporter_.problem(problem);
        return false;
    }

private:
    Reporter& reporter_;
};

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
          devices_output_(output, reporter) {}

    // False when the user has asked to cancel after this device.
    bool write(std::string_view mac) {
        table_.set_p_value(keys_.user_id, user_id_.value());
        table_.set_p_value(keys_.auth_id, auth_id_.value());
        // Only the two account entries change from device to device (the first device may
        // add them), so the text around them is made once.
        if (!layout_) {
            layout_.emplace(
                table_,
                std::vector<std::size_t>{table_.find(keys_.user_id), table_.find(keys_.auth_id)},
                output_.header);
            texts_.emplace(*layout_);
        }
        // The text of the device before with the MAC and the account IDs written over it.
        const std::string& text = texts_->make(mac, table_, output_.line_ending);
        devices_.insert(mac, 0);
        const bool go_on = devices_output_.put_copy(mac, text);
        user_id_.advance();
        auth_id_.advance();
        return go_on;
    }

    Outcome finish(std::string_view source) { return devices_output_.finish(devices_, source); }

private:
    PValues& table_;
    AccountKeys keys_;
    AccountId user_id_;
    AccountId auth_id_;
    const OutputOptions& output_;
    DeviceOutput devices_output_;
    std::optional<Ver1Layout> layout_;
    std::optional<Ver1Texts> texts_;  // the text of every device file, one after another
    DeviceMacs devices_;  // the devices written, to tell other device files in the folder
};

Outcome write_devices(bool sequential, const ManualDevices& devices, DeviceWriter& writer,
                      Reporter& reporter) {
    if (!sequential) {
        reporter.devices_expected(devices.macs.size());
        for (const std::string& mac : devices.macs)
            if (!writer.write(mac)) return Outcome::cancelled;
        return Outcome::completed;
    }
    // The first device keeps the case typed; its successors are lower case.
    std::string mac = devices.first_mac;
    reporter.devices_expected(devices.units);
    for (unsigned device = 1;; ++device) {
        if (!writer.write(mac)) return Outcome::cancelled;
        if (device == devices.units) break;
        mac = mac_successor(mac, devices.step);
    }
    return Outcome::completed;
}

}  // namespace

Outcome run_ver1_manual(const Ver1ManualJob& job, Reporter& reporter) {
    TxtTemplate read = read_ver1_template(job.template_path, job.sign, job.output.header, reporter);
    std::optional<PValues>& table = read.table;
    if (!table) return Outcome::stopped;

    RunChecks checks(reporter);
    std::optional<ManualDevices> devices = check_manual_settings(job, checks);
    if (!devices) return Outcome::stopped;

    DeviceWriter writer(
        *table, account_keys(read.sign), AccountId(job.sip_id_prefix, std::move(devices->user_id)),
        AccountId(job.auth_id_prefix, std::move(devices->auth_id)), job.output, reporter);
    const Outcome outcome = write_devices(job.sequential, *devices, writer, reporter);
    if (outcome == Outcome::completed)
        return writer.finish(manual_devices_source(job.sequential, *devices));
    return outcome;
}

}  // namespace vn
