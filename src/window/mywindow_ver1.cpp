// The Ver 1 run from the window: CSV settings file or manual settings, and their field checks.
#include <string_view>

#include "engine/generate.h"
#include "engine/mac.h"
#include "window/mywindow.h"

void mywindow::run_ver1() {
    if (tabWidget->currentIndex() == 0) {
        vn::Ver1CsvJob job;
        job.template_path = template_.toStdString();
        job.csv_path = csv_filename.toStdString();
        job.sign = sign;
        generate(
            job.output, [&](vn::Reporter& reporter) { return vn::run_ver1_csv(job, reporter); },
            csv_filename);
        return;
    }
    vn::Ver1ManualJob job;
    static_cast<vn::ManualSettings&>(job) = manual_settings();
    job.template_path = template_.toStdString();
    job.sign = sign;
    generate(job.output,
             [&](vn::Reporter& reporter) { return vn::run_ver1_manual(job, reporter); });
}

vn::ManualSettings mywindow::manual_settings() const {
    vn::ManualSettings settings;
    settings.sequential = radioButton_sequential_mac->isChecked();
    settings.starting_address = lineEdit_starting_address->text().toStdString();
    settings.units = lineEdit_units->text().toStdString();
    settings.step_by_2 = checkBox_increase_mac_by_2->isChecked();
    settings.mac_list = textEdit_mac_list->toPlainText().toStdString();
    settings.sip_id_prefix = lineEdit_sip_id_prefix->text().toStdString();
    settings.starting_sip_id = lineEdit_starting_sip_id->text().toStdString();
    settings.auth_id_prefix = lineEdit_auth_id_prefix->text().toStdString();
    settings.starting_auth_id = lineEdit_starting_auth_id->text().toStdString();
    return settings;
}

namespace {
// A field check on the status line: the message on refusal, a cleared line on acceptance.
bool field_check(mywindow& window, bool accepted, std::string_view message) {
    if (!accepted) {
        window.error_msg(to_qstring(message));
        return false;
    }
    window.clear_msg();
    return true;
}
}  // namespace

bool mywindow::mac_validator(const QString& text) {
    return field_check(*this, vn::is_valid_mac(vn::mac_digits(text.toStdString())),
                       vn::msg::invalid_mac);
}

bool mywindow::units_validator(const QString& text) {
    return field_check(*this, vn::parse_units(text.toStdString()).has_value(),
                       vn::msg::invalid_units);
}

bool mywindow::starting_sip_id_validator(const QString& text) {
    return field_check(*this, vn::is_decimal_digits(text.toStdString()),
                       vn::msg::invalid_starting_sip_id);
}

bool mywindow::starting_auth_id_validator(const QString& text) {
    return field_check(*this, vn::is_decimal_digits(text.toStdString()),
                       vn::msg::invalid_starting_auth_id);
}
