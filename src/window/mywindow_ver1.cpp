// What a Ver 1 run takes from the window: the CSV settings file, or the manual settings.
#include "engine/jobs.h"
#include "window/mywindow.h"

void mywindow::add_ver1_settings(vn::RunRequest& request) const {
    request.kind = vn::TemplateKind::ver1;
    request.sign = sign;
    // The tab decides: a CSV settings file chosen stays unused on the manual tab.
    request.manual = ui.tabWidget->currentIndex() != 0;
    if (request.manual)
        request.manual_settings = manual_settings();
    else
        request.csv_path = csv_filename.toStdString();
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
