// The main window form: widget creation, geometry and texts of the one window.
#include "window/ui/mainUI.h"

#include <QCoreApplication>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QSizePolicy>
#include <QString>
#include <cstddef>
#include <iterator>

#include "engine/version.h"

namespace {

// A size policy with no stretch that keeps the widget's own height-for-width setting.
QSizePolicy size_policy(QWidget* widget, QSizePolicy::Policy horizontal,
                        QSizePolicy::Policy vertical) {
    QSizePolicy policy(horizontal, vertical);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    return policy;
}

// Creates a child widget of the given class, named and placed; the parent owns it.
template <typename W>
W* make(QWidget* parent, const char* name, int x, int y, int width, int height) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(QRect(x, y, width, height));
    return widget;
}

QAction* make_action(QMainWindow* window, const char* name) {
    auto* action = new QAction(window);
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

}  // namespace

void Ui_MainWindow::setupUi(QMainWindow* MainWindow) {
    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName(QString::fromUtf8("MainWindow"));
    MainWindow->resize(551, 704);
    MainWindow->setSizePolicy(
        size_policy(MainWindow, QSizePolicy::Preferred, QSizePolicy::Preferred));
    QIcon icon;
    icon.addFile(QString::fromUtf8(":/img/company_logo.ico"), QSize(), QIcon::Normal, QIcon::Off);
    MainWindow->setWindowIcon(icon);

    actionSet_XML_Header = make_action(MainWindow, "actionSet_XML_Header");
    actionReset_All_Fields = make_action(MainWindow, "actionReset_All_Fields");
    actionCheck_Settings = make_action(MainWindow, "actionCheck_Settings");
    actionAbout = make_action(MainWindow, "actionAbout");
    actionHelp = make_action(MainWindow, "actionHelp");

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QString::fromUtf8("centralwidget"));

    tabWidget = make<QTabWidget>(centralwidget, "tabWidget", 10, 260, 533, 321);

    tab = new QWidget();
    tab->setObjectName(QString::fromUtf8("tab"));
    label_csv = make<QLabel>(tab, "label_csv", 20, 224, 161, 16);
    label_get_csv = make<QLabel>(tab, "label_get_csv", 40, 255, 391, 20);
    pushButton_broswe_csv = make<QPushButton>(tab, "pushButton_broswe_csv", 437, 250, 75, 31);
    radioButton_pnumber = make<QRadioButton>(tab, "radioButton_pnumber", 20, 43, 101, 18);
    radioButton_pnumber->setChecked(true);
    radioButton_palias = make<QRadioButton>(tab, "radioButton_palias", 250, 43, 121, 18);
    label_csv_header = make<QLabel>(tab, "label_csv_header", 20, 19, 151, 20);
    label_version_note = make<QLabel>(tab, "label_version_note", 40, 64, 461, 151);
    label_version_note->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    label_version_note->setWordWrap(true);
    label_version_note->setOpenExternalLinks(true);
    tabWidget->addTab(tab, QString());

    tab_2 = new QWidget();
    tab_2->setObjectName(QString::fromUtf8("tab_2"));
    radioButton_sequential_mac =
        make<QRadioButton>(tab_2, "radioButton_sequential_mac", 20, 20, 20, 18);
    radioButton_sequential_mac->setChecked(true);
    lineEdit_starting_address =
        make<QLineEdit>(tab_2, "lineEdit_starting_address", 40, 70, 211, 20);
    lineEdit_units = make<QLineEdit>(tab_2, "lineEdit_units", 40, 120, 211, 20);
    checkBox_increase_mac_by_2 =
        make<QCheckBox>(tab_2, "checkBox_increase_mac_by_2", 40, 150, 195, 18);
    label_sip_id_prefix = make<QLabel>(tab_2, "label_sip_id_prefix", 20, 190, 185, 16);
    lineEdit_sip_id_prefix = make<QLineEdit>(tab_2, "lineEdit_sip_id_prefix", 40, 210, 211, 20);
    label_auth_id_prefix = make<QLabel>(tab_2, "label_auth_id_prefix", 20, 240, 185, 16);
    lineEdit_auth_id_prefix = make<QLineEdit>(tab_2, "lineEdit_auth_id_prefix", 40, 260, 211, 20);
    label_starting_sip_id = make<QLabel>(tab_2, "label_starting_sip_id", 280, 190, 181, 16);
    lineEdit_starting_sip_id =
        make<QLineEdit>(tab_2, "lineEdit_starting_sip_id", 300, 210, 211, 20);
    lineEdit_starting_auth_id =
        make<QLineEdit>(tab_2, "lineEdit_starting_auth_id", 300, 260, 211, 20);
    label_starting_auth_id = make<QLabel>(tab_2, "label_starting_auth_id", 280, 240, 181, 16);
    textEdit_mac_list = make<QTextEdit>(tab_2, "textEdit_mac_list", 300, 40, 211, 141);
    label_starting_address_2 = make<QLabel>(tab_2, "label_starting_address_2", 40, 20, 205, 21);
    radioButton_listing_mac = make<QRadioButton>(tab_2, "radioButton_listing_mac", 280, 20, 16, 17);
    label_starting_address_3 = make<QLabel>(tab_2, "label_starting_address_3", 300, 20, 171, 21);
    label_starting_address = make<QLabel>(tab_2, "label_starting_address", 40, 48, 135, 21);
    label_units = make<QLabel>(tab_2, "label_units", 40, 100, 51, 16);
    tabWidget->addTab(tab_2, QString());

    groupBox = make<QGroupBox>(centralwidget, "groupBox", 10, 30, 531, 220);
    groupBox->setMinimumSize(QSize(0, 0));
    label_config = make<QLabel>(groupBox, "label_config", 20, 60, 151, 16);
    radioButton_ver1 = make<QRadioButton>(groupBox, "radioButton_ver1", 20, 30, 221, 18);
    radioButton_ver1->setChecked(true);
    radioButton_ver2 = make<QRadioButton>(groupBox, "radioButton_ver2", 250, 30, 261, 18);
    label_get_config = make<QLabel>(groupBox, "label_get_config", 40, 83, 391, 20);
    pushButton_browse_to_config =
        make<QPushButton>(groupBox, "pushButton_browse_to_config", 437, 77, 75, 31);
    label_output_path = make<QLabel>(groupBox, "label_output_path", 20, 120, 151, 16);
    label_get_output_path = make<QLabel>(groupBox, "label_get_output_path", 40, 143, 391, 20);
    pushButton_browse_to_output =
        make<QPushButton>(groupBox, "pushButton_browse_to_output", 437, 137, 75, 31);
    checkBox_to_encrypt = make<QCheckBox>(groupBox, "checkBox_to_encrypt", 20, 185, 111, 18);
    checkBox_to_encrypt->setTristate(false);
    label_password = make<QLabel>(groupBox, "label_password", 213, 186, 131, 16);
    lineEdit_password = make<QLineEdit>(groupBox, "lineEdit_password", 350, 184, 161, 20);
    lineEdit_password->setEchoMode(QLineEdit::Password);

    pushButton_run = make<QPushButton>(centralwidget, "pushButton_run", 140, 590, 221, 31);
    pushButton_broswe_output =
        make<QPushButton>(centralwidget, "pushButton_broswe_output", 372, 590, 151, 31);
    label_copyright = make<QLabel>(centralwidget, "label_copyright", 12, 630, 531, 28);
    label_copyright->setSizePolicy(
        size_policy(label_copyright, QSizePolicy::Preferred, QSizePolicy::Preferred));
    label_copyright->setStyleSheet(QString());
    label_status_info = make<QLabel>(centralwidget, "label_status_info", 32, 4, 511, 28);
    label_status_info->setWordWrap(true);
    label_status_icon = make<QLabel>(centralwidget, "label_status_icon", 10, 10, 16, 16);
    label_status_icon->setSizePolicy(
        size_policy(label_status_icon, QSizePolicy::Fixed, QSizePolicy::Fixed));
    MainWindow->setCentralWidget(centralwidget);

    menubar = new QMenuBar(MainWindow);
    menubar->setObjectName(QString::fromUtf8("menubar"));
    menubar->setGeometry(QRect(0, 0, 551, 21));
    menuFile = new QMenu(menubar);
    menuFile->setObjectName(QString::fromUtf8("menuFile"));
    menuHelp = new QMenu(menubar);
    menuHelp->setObjectName(QString::fromUtf8("menuHelp"));
    MainWindow->setMenuBar(menubar);
    statusbar = new QStatusBar(MainWindow);
    statusbar->setObjectName(QString::fromUtf8("statusbar"));
    MainWindow->setStatusBar(statusbar);

    menubar->addAction(menuFile->menuAction());
    menubar->addAction(menuHelp->menuAction());
    menuFile->addAction(actionSet_XML_Header);
    menuFile->addAction(actionReset_All_Fields);
    menuFile->addAction(actionCheck_Settings);
    menuFile->addSeparator();
    menuFile->addAction(actionAbout);
    menuHelp->addAction(actionHelp);

    // Keyboard focus runs top to bottom as the window reads, not in creation order (the tab
    // widget is created before the settings above it).
    QWidget* const focus_order[] = {
        radioButton_ver1,
        radioButton_ver2,
        pushButton_browse_to_config,
        pushButton_browse_to_output,
        checkBox_to_encrypt,
        lineEdit_password,
        tabWidget,
        radioButton_pnumber,
        radioButton_palias,
        pushButton_broswe_csv,
        radioButton_sequential_mac,
        lineEdit_starting_address,
        lineEdit_units,
        checkBox_increase_mac_by_2,
        radioButton_listing_mac,
        textEdit_mac_list,
        lineEdit_sip_id_prefix,
        lineEdit_starting_sip_id,
        lineEdit_auth_id_prefix,
        lineEdit_starting_auth_id,
        pushButton_run,
        pushButton_broswe_output,
    };
    for (std::size_t i = 1; i < std::size(focus_order); ++i)
        QWidget::setTabOrder(focus_order[i - 1], focus_order[i]);

    retranslateUi(MainWindow);

    tabWidget->setCurrentIndex(0);
}

void Ui_MainWindow::retranslateUi(QMainWindow* MainWindow) {
    // Whole rich texts are the translatable units, so a translation can move the markup too.
    const auto translated = [](const char* text) {
        return QCoreApplication::translate("MainWindow", text);
    };

    MainWindow->setWindowTitle(translated("Vantrel XML Configuration File Generator"));
    actionSet_XML_Header->setText(translated("Set XML Header"));
    actionReset_All_Fields->setText(translated("Reset All Fields"));
    actionCheck_Settings->setText(translated("Check Settings"));
    actionAbout->setText(translated("About"));
    actionHelp->setText(translated("Help"));

    label_csv->setText(
        translated("<html><head/><body><p><span style=\" color:#ff0000;\">*</span> "
                   "CSV File with Settings</p></body></html>"));
    label_get_csv->setText(QString());
    pushButton_broswe_csv->setText(translated("Browse"));
    radioButton_pnumber->setText(translated("P Number"));
    radioButton_palias->setText(translated("P Alias"));
    label_csv_header->setText(
        translated("<html><head/><body><p><span style=\" color:#ff0000;\">*"
                   "</span> CSV File Header</p></body></html>"));
    label_version_note->setText(
        translated("<html><head/><body><p>Notes: <br/>"
                   "* The CSV file header (the first row) is the setting fields.<br/>"
                   "* Ver 1 TXT template uses P Number as the CSV header.<br/>"
                   "* Ver 2 XML template uses P Alias as the CSV header.<br/>"
                   "* Different products may use different P values.<br/>"
                   " * Please refer <a href=\"%1\">configuration template</a> "
                   "to create your own template.<br/></p></body></html>")
            .arg(QString::fromUtf8(vn::links::configuration_templates)));
    tabWidget->setTabText(tabWidget->indexOf(tab), translated("Use CSV File"));

    radioButton_sequential_mac->setText(QString());
    lineEdit_starting_address->setText(QString());
    lineEdit_starting_address->setPlaceholderText(translated("0a1b2c000001"));
    lineEdit_units->setText(translated("1"));
    checkBox_increase_mac_by_2->setText(translated("Increment MAC Address by 2"));
    label_sip_id_prefix->setText(translated("SIP User ID Prefix:"));
    label_auth_id_prefix->setText(translated("SIP Authenticate ID Prefix:"));
    label_starting_sip_id->setText(translated("Starting SIP User ID:"));
    label_starting_auth_id->setText(translated("SIP SIP Authenticate ID:"));
    label_starting_address_2->setText(
        translated("<html><head/><body><p><span style=\" color:#ff0000;\">*</span> "
                   "Sequential MAC Address</p></body></html>"));
#if QT_CONFIG(tooltip)
    radioButton_listing_mac->setToolTip(
        translated("Use listed MAC address to generate XML files. "
                   "You can use either sequential or listing."));
#endif
    radioButton_listing_mac->setText(QString());
    label_starting_address_3->setText(
        translated("<html><head/><body><p><span style=\" color:#ff0000;\">*</span> "
                   "Listing MAC Address</p></body></html>"));
    label_starting_address->setText(
        translated("<html><head/><body><p><span style=\" color:#ff0000;\">*</span> "
                   "Starting Address:</p></body></html>"));
    label_units->setText(
        translated("<html><head/><body><p><span style=\" color:#ff0000;\">*</span> "
                   "Units:</p></body></html>"));
    tabWidget->setTabText(tabWidget->indexOf(tab_2), translated("Use Manual Settings"));

    groupBox->setTitle(translated("General Settings"));
    label_config->setText(
        translated("<html><head/><body><p><span style=\" color:#ff0000;\">*</span> "
                   "Configuration Template</p></body></html>"));
    radioButton_ver1->setText(translated("Ver 1 TXT Template"));
    radioButton_ver2->setText(translated("Ver 2 XML Template"));
    label_get_config->setText(QString());
    pushButton_browse_to_config->setText(translated("Browse"));
    label_output_path->setText(
        translated("<html><head/><body><p><span style=\" color:#ff0000;\">* </span>"
                   "Output Path</p></body></html>"));
    label_get_output_path->setText(QString());
    pushButton_browse_to_output->setText(translated("Browse"));
    checkBox_to_encrypt->setText(translated("Encrypt XML"));
    label_password->setText(
        translated("<html><head/><body><p><span style=\" color:#ff0000;\">*</span> "
                   "Password (P1359):</p></body></html>"));
    lineEdit_password->setText(QString());

    pushButton_run->setText(translated("Create XML Files"));
    pushButton_broswe_output->setText(translated("Open XML Folder"));
    label_copyright->setText(translated(
        "<html><head/><body><p align=\"right\"><span style=\" color:#a0a0a0;\">"
        "&copy; 2025 Vantrel Communications. All rights reserved.</span></p></body></html>"));
    label_status_info->setText(QString());
    label_status_icon->setText(QString());

    menuFile->setTitle(translated("File"));
    menuHelp->setTitle(translated("Help"));
}
