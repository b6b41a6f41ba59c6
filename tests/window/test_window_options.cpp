// Option toggles and menu actions of the main window.

#include <QDir>

#include "engine/files.h"
#include "engine/version.h"
#include "window_fixture.h"

using vn::test::TempDir;

namespace {
// The dependent widgets of the three option choices, as one comparable record.
struct OptionState {
    bool pnumber_checked, pnumber_enabled, palias_checked, palias_enabled, tab1_enabled;
    int current_tab;
    bool password_enabled, sequential_inputs_enabled, mac_list_enabled;
    bool operator==(const OptionState& o) const {
        return std::tie(pnumber_checked, pnumber_enabled, palias_checked, palias_enabled,
                        tab1_enabled, current_tab, password_enabled, sequential_inputs_enabled,
                        mac_list_enabled) ==
               std::tie(o.pnumber_checked, o.pnumber_enabled, o.palias_checked, o.palias_enabled,
                        o.tab1_enabled, o.current_tab, o.password_enabled,
                        o.sequential_inputs_enabled, o.mac_list_enabled);
    }
};

std::ostream& operator<<(std::ostream& out, const OptionState& s) {
    return out << "pnumber " << s.pnumber_checked << s.pnumber_enabled << " palias "
               << s.palias_checked << s.palias_enabled << " tab1 " << s.tab1_enabled << " current "
               << s.current_tab << " password " << s.password_enabled << " sequential "
               << s.sequential_inputs_enabled << " list " << s.mac_list_enabled;
}

// Enabled in its own right: a disabled tab page disables its widgets too, which is not what
// the handlers set.
bool own_enabled(QWidget* widget) {
    return widget->isEnabledTo(widget->parentWidget());
}

OptionState state_of(mywindow& w) {
    const bool sequential = own_enabled(w.ui.label_starting_address);
    EXPECT_EQ(own_enabled(w.ui.lineEdit_starting_address), sequential);
    EXPECT_EQ(own_enabled(w.ui.label_units), sequential);
    EXPECT_EQ(own_enabled(w.ui.lineEdit_units), sequential);
    EXPECT_EQ(own_enabled(w.ui.checkBox_increase_mac_by_2), sequential);
    EXPECT_EQ(w.ui.label_password->isEnabled(), w.ui.lineEdit_password->isEnabled());
    return {w.ui.radioButton_pnumber->isChecked(), w.ui.radioButton_pnumber->isEnabled(),
            w.ui.radioButton_palias->isChecked(),  w.ui.radioButton_palias->isEnabled(),
            w.ui.tabWidget->isTabEnabled(1),       w.ui.tabWidget->currentIndex(),
            w.ui.lineEdit_password->isEnabled(),   sequential,
            own_enabled(w.ui.textEdit_mac_list)};
}

const OptionState start_state{true, true, false, false, true, 0, false, true, false};
}  // namespace

TEST_F(WindowTest, ToggleSequencesKeepDependentWidgetsInStep) {
    struct Case {
        const char* name;
        std::function<void(mywindow&)> steps;
        OptionState expected;
    };
    const Case cases[] = {
        {"nothing", [](mywindow&) {}, start_state},
        {"ver2",
         [](mywindow& w) { w.ui.radioButton_ver2->click(); },
         {false, false, true, true, false, 0, false, true, false}},
        {"manual tab then ver2",
         [](mywindow& w) {
             w.ui.tabWidget->setCurrentIndex(1);
             w.ui.radioButton_ver2->click();
         },
         {false, false, true, true, false, 0, false, true, false}},
        {"ver2 then ver1",
         [](mywindow& w) {
             w.ui.radioButton_ver2->click();
             w.ui.radioButton_ver1->click();
         },
         start_state},
        {"ver1 clicked again", [](mywindow& w) { w.ui.radioButton_ver1->click(); }, start_state},
        {"encrypt",
         [](mywindow& w) { w.ui.checkBox_to_encrypt->click(); },
         {true, true, false, false, true, 0, true, true, false}},
        {"encrypt twice",
         [](mywindow& w) {
             w.ui.checkBox_to_encrypt->click();
             w.ui.checkBox_to_encrypt->click();
         },
         start_state},
        {"listing",
         [](mywindow& w) { w.ui.radioButton_listing_mac->click(); },
         {true, true, false, false, true, 0, false, false, true}},
        {"listing then sequential",
         [](mywindow& w) {
             w.ui.radioButton_listing_mac->click();
             w.ui.radioButton_sequential_mac->click();
         },
         start_state},
        {"listing, encrypt, ver2",
         [](mywindow& w) {
             w.ui.tabWidget->setCurrentIndex(1);
             w.ui.radioButton_listing_mac->click();
             w.ui.checkBox_to_encrypt->click();
             w.ui.radioButton_ver2->click();
         },
         {false, false, true, true, false, 0, true, false, true}},
        {"ver2 locks the manual tab",
         [](mywindow& w) {
             w.ui.radioButton_ver2->click();
             w.ui.radioButton_listing_mac->click();  // disabled with its page: no effect
         },
         {false, false, true, true, false, 0, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.steps(*window);
        EXPECT_EQ(state_of(*window), c.expected);
    }
}

TEST_F(WindowTest, AVersionSwitchEmptiesTemplateAndCsvButKeepsTheRest) {
    choose_template("/t/a.txt");
    choose_output("/out");
    choose_csv("/c/s.csv");
    window->ui.checkBox_to_encrypt->click();
    window->ui.lineEdit_password->setText("secret");
    window->ui.lineEdit_units->setText("7");

    window->ui.radioButton_ver1->click();  // already selected: nothing changes
    EXPECT_EQ(window->template_, "/t/a.txt");

    window->ui.radioButton_ver2->click();
    EXPECT_TRUE(window->template_.isEmpty());
    EXPECT_TRUE(window->ui.label_get_config->text().isEmpty());
    EXPECT_TRUE(window->csv_filename.isEmpty());
    EXPECT_TRUE(window->ui.label_get_csv->text().isEmpty());
    EXPECT_EQ(window->output_path, "/out");
    EXPECT_EQ(window->ui.label_get_output_path->text(), QDir::toNativeSeparators("/out"));
    EXPECT_EQ(window->ui.lineEdit_password->text(), "secret");
    EXPECT_EQ(window->ui.lineEdit_units->text(), "7");

    choose_template("/t/b.xml");
    window->ui.radioButton_ver1->click();
    EXPECT_TRUE(window->template_.isEmpty());
}

TEST_F(WindowTest, UncheckingEncryptionKeepsThePassword) {
    window->ui.checkBox_to_encrypt->click();
    window->ui.lineEdit_password->setText("secret");
    window->ui.checkBox_to_encrypt->click();
    EXPECT_FALSE(window->ui.lineEdit_password->isEnabled());
    EXPECT_EQ(window->ui.lineEdit_password->text(), "secret");
    window->ui.checkBox_to_encrypt->click();
    EXPECT_TRUE(window->ui.lineEdit_password->isEnabled());
    EXPECT_EQ(window->ui.lineEdit_password->text(), "secret");
}

TEST_F(WindowTest, ResetAllFieldsReturnsToTheStartState) {
    // Change everything a user can change.
    window->ui.radioButton_ver2->click();
    choose_template("/t/b.xml");
    choose_output("/out");
    choose_csv("/c/s.csv");
    window->ui.checkBox_to_encrypt->click();
    window->ui.lineEdit_password->setText("secret");
    window->ui.radioButton_ver1->click();
    window->ui.tabWidget->setCurrentIndex(1);
    window->ui.radioButton_listing_mac->click();
    window->ui.textEdit_mac_list->setPlainText("0a1b2c000001");
    window->ui.lineEdit_starting_address->setText("0a1b2c000001");
    window->ui.lineEdit_units->setText("9");
    window->ui.checkBox_increase_mac_by_2->click();
    window->ui.lineEdit_sip_id_prefix->setText("ext");
    window->ui.lineEdit_starting_sip_id->setText("100");
    window->ui.lineEdit_auth_id_prefix->setText("a");
    window->ui.lineEdit_starting_auth_id->setText("200");
    window->xml_header = "custom";
    window->sign = vn::AccountPair::p3060;
    window->error_msg("something");
    window->ui.radioButton_ver2->click();

    // The handlers run in the order of the signals the reset causes.
    QStringList order;
    QObject::connect(window->ui.radioButton_ver1, &QRadioButton::toggled,
                     [&] { order << "ver1_checked"; });
    QObject::connect(window->ui.radioButton_ver2, &QRadioButton::toggled,
                     [&] { order << "ver2_checked"; });
    QObject::connect(window->ui.checkBox_to_encrypt, &QCheckBox::stateChanged,
                     [&] { order << "encrypt_checked"; });
    QObject::connect(window->ui.radioButton_sequential_mac, &QRadioButton::toggled,
                     [&] { order << "sequential_checked"; });
    QObject::connect(window->ui.radioButton_listing_mac, &QRadioButton::toggled,
                     [&] { order << "listing_checked"; });

    window->ui.actionReset_All_Fields->trigger();

    EXPECT_EQ(order, (QStringList{"ver2_checked", "ver1_checked", "encrypt_checked",
                                  "listing_checked", "sequential_checked"}));
    EXPECT_EQ(state_of(*window), start_state);
    EXPECT_TRUE(window->ui.radioButton_ver1->isChecked());
    EXPECT_TRUE(window->ui.radioButton_sequential_mac->isChecked());
    EXPECT_FALSE(window->ui.radioButton_listing_mac->isChecked());
    EXPECT_TRUE(window->ui.radioButton_listing_mac->autoExclusive());
    EXPECT_FALSE(window->ui.checkBox_to_encrypt->isChecked());
    EXPECT_FALSE(window->ui.checkBox_increase_mac_by_2->isChecked());
    for (QLineEdit* edit :
         {window->ui.lineEdit_password, window->ui.lineEdit_starting_address,
          window->ui.lineEdit_sip_id_prefix, window->ui.lineEdit_starting_sip_id,
          window->ui.lineEdit_auth_id_prefix, window->ui.lineEdit_starting_auth_id})
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
    EXPECT_EQ(window->ui.lineEdit_units->text(), "1");
    EXPECT_TRUE(window->ui.textEdit_mac_list->toPlainText().isEmpty());
    for (QLabel* label :
         {window->ui.label_get_config, window->ui.label_get_output_path, window->ui.label_get_csv,
          window->ui.label_status_info, window->ui.label_status_icon})
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
    EXPECT_EQ(window->xml_header, "Vantrel XML Provisioning Configuration");
    EXPECT_TRUE(window->template_.isEmpty());
    EXPECT_TRUE(window->output_path.isEmpty());
    EXPECT_TRUE(window->csv_filename.isEmpty());
    EXPECT_EQ(window->sign, vn::AccountPair::none);
}

TEST_F(WindowTest, SetXmlHeaderShowsThePromptAndStoresOnlyConfirmedText) {
    const QString prompt =
        "* Default XML Header is:\nVantrel XML Provisioning Configuration\t\t\t\t\n\n"
        "* You can delete it to not use it.\n\n* Or you can set a customized one here:";
    dialogs->text_answers = {QString(), "  Site A  ", QString(""), QString()};

    window->ui.actionSet_XML_Header->trigger();  // Cancel
    EXPECT_EQ(window->xml_header, "Vantrel XML Provisioning Configuration");
    window->ui.actionSet_XML_Header->trigger();  // OK, as typed
    EXPECT_EQ(window->xml_header, "  Site A  ");
    window->ui.actionSet_XML_Header->trigger();  // OK with the text deleted
    EXPECT_EQ(window->xml_header, "");
    window->ui.actionSet_XML_Header->trigger();  // Cancel keeps the empty header
    EXPECT_EQ(window->xml_header, "");

    const auto inputs = shown("get_text");
    ASSERT_EQ(inputs.size(), 4u);
    EXPECT_EQ(inputs[0].title, "Set Your Own XML Header");
    EXPECT_EQ(inputs[0].text, prompt);
    EXPECT_EQ(inputs[0].detail, "Vantrel XML Provisioning Configuration");
    EXPECT_EQ(inputs[2].detail, "  Site A  ");
}

TEST_F(WindowTest, AnEmptyHeaderGivesTheDefaultHeaderComment) {
    TempDir out;
    window->xml_header = "";
    choose_template(QStringLiteral(VN_EXAMPLES "/template_ver1.txt"));
    choose_output(QString::fromStdString(out.str()));
    choose_csv(QStringLiteral(VN_EXAMPLES "/settings_ver1.csv"));
    window->ui.pushButton_run->click();
    // Each line ends as the platform's text files do.
    const std::string eol(vn::platform_line_ending);
    EXPECT_NE(vn::test::read_bytes(out / "cfg0a1b2c000001.xml")
                  .find("<!-- Vantrel XML Provisioning Configuration -->" + eol),
              std::string::npos);
    window->xml_header = "Site A";
    window->ui.pushButton_run->click();
    EXPECT_NE(vn::test::read_bytes(out / "cfg0a1b2c000001.xml").find("<!-- Site A -->" + eol),
              std::string::npos);
}

TEST_F(WindowTest, AboutAndHelp) {
    window->ui.actionAbout->trigger();
    const auto boxes = shown("about");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "About");
    EXPECT_EQ(boxes[0].parent, window.get());
    const QString text = boxes[0].text;
    EXPECT_TRUE(text.contains("<b>Vantrel XML Configuration File Generator</b>"));
    EXPECT_TRUE(text.contains("Version: 4.2"));
    EXPECT_TRUE(text.contains("Date: 2025-12-11"));
    EXPECT_TRUE(text.contains(QString("<a href=\"%1\">%1</a>").arg(vn::links::website)));
    EXPECT_TRUE(text.contains(QString("<a href=\"%1\">User Guide</a>").arg(vn::links::user_guide)));
    EXPECT_TRUE(text.contains("<hr"));

    window->ui.actionHelp->trigger();
    EXPECT_EQ(dialogs->opened_urls, QStringList{vn::links::user_guide});
    EXPECT_TRUE(status().isEmpty()) << status().toStdString();
}

TEST_F(WindowTest, HelpWithoutABrowserShowsTheAddressOnTheStatusLine) {
#ifdef Q_OS_MACOS
    GTEST_SKIP() << "Help shows a box here, no browser";
#else
    dialogs->browser_starts = false;
    window->ui.actionHelp->trigger();
    EXPECT_EQ(dialogs->opened_urls, QStringList{vn::links::user_guide});
    EXPECT_EQ(status(), QString("Error: Cannot open the user guide: no web browser could be "
                                "started. Open %1 by hand.")
                            .arg(vn::links::user_guide));
    EXPECT_TRUE(status_icon().contains("error.ico"));
    EXPECT_TRUE(shown("about").empty());
#endif
}

TEST_F(WindowTest, OpenXmlFolder) {
    window->ui.pushButton_broswe_output->click();
    auto boxes = shown("critical");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text, "Please set XML output path first.");
    EXPECT_TRUE(dialogs->opened_folders.isEmpty());

    // A folder whose name holds quotes, spaces and what a shell reads as commands or
    // variables reaches the opener whole (a double quote no Windows name may hold).
    TempDir work;
    const auto odd = work / "a 'b'; c & d %PATH% $HOME";
    std::filesystem::create_directory(odd);
    choose_output(QString::fromStdString(odd.string()));
    window->ui.pushButton_broswe_output->click();
    EXPECT_EQ(dialogs->opened_folders, QStringList{QString::fromStdString(odd.string())});
    EXPECT_TRUE(status().isEmpty());

    dialogs->opener_starts = false;
    window->ui.pushButton_broswe_output->click();
    EXPECT_TRUE(status().startsWith("Error: Cannot open the output folder"))
        << status().toStdString();

    window->clear_msg();
    std::filesystem::remove(odd);
    window->ui.pushButton_broswe_output->click();
    EXPECT_EQ(dialogs->opened_folders.size(), 2);
    EXPECT_TRUE(status().contains("no longer exists")) << status().toStdString();

    // Cancelling the folder dialog empties the output folder again.
    choose_output("");
    window->ui.pushButton_broswe_output->click();
    EXPECT_EQ(shown("critical").size(), 2u);
}

TEST(RealOpener, HandsTheFolderOverAsOneArgumentWithoutAShell) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    GTEST_SKIP() << "the opener here is the desktop's own";
#else
    TempDir work;
    const auto bin = work / "bin";
    std::filesystem::create_directory(bin);
    const auto record = work / "args.txt";
    vn::test::write_bytes(bin / "xdg-open",
                          "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record.string() + "'\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + old_path);

    const QString folder = QString::fromStdString((work / "x $(touch pwned); 'y'").string());
    Dialogs real;
    const bool started = real.open_folder(folder);
    qputenv("PATH", old_path);

    EXPECT_TRUE(started);
    EXPECT_EQ(vn::test::read_bytes(record), "1|" + folder.toStdString() + "|");
    EXPECT_FALSE(std::filesystem::exists(work / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
#endif
}
