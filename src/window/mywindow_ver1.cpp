// The Ver 1 run from the window: CSV settings file or manual settings.
#include "engine/generate.h"
#include "window/mywindow.h"

void mywindow::run_ver1() {
    if (ui.tabWidget->currentIndex() == 0) {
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
    settings.sequential = ui.radioButton_sequential_mac->isChecked();
    settings.starting_address = ui.lineEdit_starting_address->text().toStdString();
    settings.units = ui.lineEdit_units->text().toStdString();
    settings.step_by_2 = ui.checkBox_increase_mac_by_2->isChecked();
    settings.mac_list = ui.textEdit_mac_list->toPlainText().toStdString();
    settings.sip_id_prefix = ui.lineEdit_sip_id_prefix->text().toStdString();
    settings.starting_sip_id = ui.lineEdit_starting_sip_id->text().toStdString();
    settings.auth_id_prefix = ui.lineEdit_auth_id_prefix->text().toStdString();
    settings.starting_auth_id = ui.lineEdit_starting_auth_id->text().toStdString();
    return settings;
}
