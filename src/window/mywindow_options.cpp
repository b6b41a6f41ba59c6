// Option toggles that keep dependent widgets in step, and the menu actions.
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "engine/input_rules.h"
#include "engine/version.h"
#include "window/mywindow.h"

namespace {
const char maker_notice[] = "\u00a9 2025 Vantrel Communications. All rights reserved.";
}

void mywindow::ver1_checked() {
    ui.radioButton_palias->setChecked(false);
    ui.radioButton_palias->setEnabled(false);
    ui.radioButton_pnumber->setChecked(true);
    ui.radioButton_pnumber->setEnabled(true);
    ui.tabWidget->setTabEnabled(1, true);
    template_.clear();
    ui.label_get_config->clear();
    csv_filename.clear();
    ui.label_get_csv->clear();
}

void mywindow::ver2_checked() {
    ui.radioButton_palias->setChecked(true);
    ui.radioButton_palias->setEnabled(true);
    ui.radioButton_pnumber->setChecked(false);
    ui.radioButton_pnumber->setEnabled(false);
    ui.tabWidget->setTabEnabled(1, false);
    template_.clear();
    ui.label_get_config->clear();
    csv_filename.clear();
    ui.label_get_csv->clear();
}

void mywindow::encrypt_checked(int state) {
    const bool checked = state == Qt::Checked;
    ui.label_password->setEnabled(checked);
    ui.lineEdit_password->setEnabled(checked);
}

void mywindow::sequential_checked() {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui.label_starting_address, ui.lineEdit_starting_address, ui.label_units,
             ui.lineEdit_units, ui.checkBox_increase_mac_by_2})
        widget->setEnabled(true);
    ui.textEdit_mac_list->setEnabled(false);
}

void mywindow::listing_checked() {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui.label_starting_address, ui.lineEdit_starting_address, ui.label_units,
             ui.lineEdit_units, ui.checkBox_increase_mac_by_2})
        widget->setEnabled(false);
    ui.textEdit_mac_list->setEnabled(true);
}

void mywindow::set_xml_header() {
    const QString prompt = QStringLiteral(
                               "* Default XML Header is:\n%1\t\t\t\t\n"
                               "\n"
                               "* You can delete it to not use it.\n"
                               "\n"
                               "* Or you can set a customized one here:")
                               .arg(to_qstring(vn::default_xml_header));
    QString answer;
    if (dialogs_->get_text(this, QStringLiteral("Set Your Own XML Header"), prompt, xml_header,
                           answer))
        xml_header = answer;
}

void mywindow::reset_all_fields() {
    ui.radioButton_ver1->setChecked(true);
    ui.radioButton_pnumber->setChecked(true);
    ui.radioButton_pnumber->setEnabled(true);
    ui.radioButton_palias->setChecked(false);
    ui.radioButton_palias->setEnabled(false);
    ui.label_get_config->clear();
    ui.label_get_output_path->clear();
    ui.checkBox_to_encrypt->setChecked(false);
    ui.label_password->setEnabled(false);
    ui.lineEdit_password->clear();
    ui.lineEdit_password->setEnabled(false);
    ui.label_get_csv->clear();
    ui.radioButton_sequential_mac->setChecked(true);
    ui.radioButton_listing_mac->setAutoExclusive(false);
    ui.radioButton_listing_mac->setChecked(false);
    ui.radioButton_listing_mac->setAutoExclusive(true);
    ui.lineEdit_starting_address->clear();
    ui.lineEdit_units->setText(QStringLiteral("1"));
    ui.checkBox_increase_mac_by_2->setChecked(false);
    ui.textEdit_mac_list->clear();
    ui.textEdit_mac_list->setEnabled(false);
    ui.lineEdit_sip_id_prefix->clear();
    ui.lineEdit_starting_sip_id->clear();
    ui.lineEdit_auth_id_prefix->clear();
    ui.lineEdit_starting_auth_id->clear();
    clear_msg();
    run_left_->clear();
    ui.tabWidget->setCurrentIndex(0);
    set_start_fields();
}

QString mywindow::about_text() const {
    return QStringLiteral(
               "<p align=\"center\"><b>Vantrel XML Configuration File Generator</b></p>"
               "<p align=\"center\">Version: %1</p>"
               "<hr/>"
               "<font size=\"3\" color=\"gray\">"
               "<p align=\"left\">Date: %2</p>"
               "<p align=\"left\">%3</p>"
               "<p align=\"left\"><a href=\"%4\">%4</a></p>"
               "<p align=\"left\"><a href=\"%5\">User Guide</a></p>"
               "</font>")
        .arg(QLatin1String(vn::version::version), QLatin1String(vn::version::release_date),
             QString::fromUtf8(maker_notice), QLatin1String(vn::links::website),
             QLatin1String(vn::links::user_guide));
}

void mywindow::about() {
    dialogs_->about(this, QIcon(QStringLiteral(":/img/company_logo.ico")), QStringLiteral("About"),
                    about_text());
}

void mywindow::help() {
#ifdef Q_OS_MACOS
    dialogs_->about(nullptr, QIcon(QStringLiteral(":/img/company_logo.ico")),
                    QStringLiteral("About"), about_text());
#else
    // Without a browser the address is all the user can go on: it is shown to open by hand.
    if (!dialogs_->open_url(QUrl(QLatin1String(vn::links::user_guide))))
        error_msg(QStringLiteral("Cannot open the user guide: no web browser could be started. "
                                 "Open %1 by hand.")
                      .arg(QLatin1String(vn::links::user_guide)));
#endif
}

void mywindow::open_output_path() {
    if (output_path.isEmpty()) {
        dialogs_->critical(this, QStringLiteral("Error"),
                           QStringLiteral("Please set XML output path first."));
        return;
    }
    const QString shown = QDir::toNativeSeparators(output_path);
    if (!QFileInfo(output_path).isDir()) {
        error_msg(QStringLiteral("The output folder \"%1\" no longer exists.").arg(shown));
        return;
    }
    if (!dialogs_->open_folder(output_path))
        error_msg(QStringLiteral("Cannot open the output folder \"%1\": no file manager could "
                                 "be started.")
                      .arg(shown));
}
