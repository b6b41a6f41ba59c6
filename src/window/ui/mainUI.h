// The main window form: creates every widget, menu and action of the window and sets its texts.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

// The form: construction and texts only; the window class holds it as a member and keeps the
// behaviour. The pointers are set by setupUi; the widgets are owned by their Qt parents.
class Ui_MainWindow {
public:
    // Creates every child of MainWindow, sets the texts, shows tab 0.
    void setupUi(QMainWindow* MainWindow);
    // Sets every text, title, tooltip and placeholder through the "MainWindow" translation context.
    void retranslateUi(QMainWindow* MainWindow);

    QAction* actionSet_XML_Header = nullptr;
    QAction* actionReset_All_Fields = nullptr;
    QAction* actionCheck_Settings = nullptr;
    QAction* actionAbout = nullptr;
    QAction* actionHelp = nullptr;
    QWidget* centralwidget = nullptr;

    QTabWidget* tabWidget = nullptr;
    QWidget* tab = nullptr;
    QLabel* label_csv = nullptr;
    QLabel* label_get_csv = nullptr;
    QPushButton* pushButton_broswe_csv = nullptr;
    QRadioButton* radioButton_pnumber = nullptr;
    QRadioButton* radioButton_palias = nullptr;
    QLabel* label_csv_header = nullptr;
    QLabel* label_version_note = nullptr;
    QWidget* tab_2 = nullptr;
    QRadioButton* radioButton_sequential_mac = nullptr;
    QLineEdit* lineEdit_starting_address = nullptr;
    QLineEdit* lineEdit_units = nullptr;
    QCheckBox* checkBox_increase_mac_by_2 = nullptr;
    QLabel* label_sip_id_prefix = nullptr;
    QLineEdit* lineEdit_sip_id_prefix = nullptr;
    QLabel* label_auth_id_prefix = nullptr;
    QLineEdit* lineEdit_auth_id_prefix = nullptr;
    QLabel* label_starting_sip_id = nullptr;
    QLineEdit* lineEdit_starting_sip_id = nullptr;
    QLineEdit* lineEdit_starting_auth_id = nullptr;
    QLabel* label_starting_auth_id = nullptr;
    QTextEdit* textEdit_mac_list = nullptr;
    QLabel* label_starting_address_2 = nullptr;
    QRadioButton* radioButton_listing_mac = nullptr;
    QLabel* label_starting_address_3 = nullptr;
    QLabel* label_starting_address = nullptr;
    QLabel* label_units = nullptr;

    QGroupBox* groupBox = nullptr;
    QLabel* label_config = nullptr;
    QRadioButton* radioButton_ver1 = nullptr;
    QRadioButton* radioButton_ver2 = nullptr;
    QLabel* label_get_config = nullptr;
    QPushButton* pushButton_browse_to_config = nullptr;
    QLabel* label_output_path = nullptr;
    QLabel* label_get_output_path = nullptr;
    QPushButton* pushButton_browse_to_output = nullptr;
    QCheckBox* checkBox_to_encrypt = nullptr;
    QLabel* label_password = nullptr;
    QLineEdit* lineEdit_password = nullptr;

    QPushButton* pushButton_run = nullptr;
    QPushButton* pushButton_broswe_output = nullptr;
    QLabel* label_copyright = nullptr;
    QLabel* label_status_info = nullptr;
    QLabel* label_status_icon = nullptr;

    QMenuBar* menubar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuHelp = nullptr;
    QStatusBar* statusbar = nullptr;
};
