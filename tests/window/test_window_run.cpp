// The window's start state, path selection, status line, password rule and generation run.
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "window_fixture.h"

using vn::test::read_bytes;
using vn::test::TempDir;
using vn::test::write_bytes;

namespace {
const QString examples = QStringLiteral(VN_EXAMPLES);
const QString success_text = QStringLiteral(
    "All XML files have been generated into your output path.\n"
    "You can click the \"Open XML Folder\" button to open the folder.");
}  // namespace

TEST_F(WindowTest, StartsInTheStartState) {
    EXPECT_EQ(window->size(), QSize(551, 704));
    EXPECT_EQ(window->minimumSize(), QSize(551, 704));
    EXPECT_EQ(window->maximumSize(), QSize(551, 704));
    EXPECT_TRUE(window->ui.radioButton_ver1->isChecked());
    EXPECT_TRUE(window->ui.radioButton_pnumber->isChecked());
    EXPECT_FALSE(window->ui.radioButton_palias->isEnabled());
    EXPECT_TRUE(window->ui.radioButton_sequential_mac->isChecked());
    EXPECT_EQ(window->ui.tabWidget->currentIndex(), 0);
    EXPECT_TRUE(window->ui.tabWidget->isTabEnabled(1));
    EXPECT_FALSE(window->ui.checkBox_to_encrypt->isChecked());
    EXPECT_FALSE(window->ui.label_password->isEnabled());
    EXPECT_FALSE(window->ui.lineEdit_password->isEnabled());
    EXPECT_FALSE(window->ui.textEdit_mac_list->isEnabled());
    EXPECT_EQ(window->ui.lineEdit_units->text(), "1");
    for (QLabel* label :
         {window->ui.label_get_config, window->ui.label_get_output_path, window->ui.label_get_csv})
        EXPECT_EQ(label->frameStyle(), QFrame::Panel | QFrame::Sunken);
    EXPECT_TRUE(status().isEmpty());
    EXPECT_TRUE(status_icon().isEmpty());
    EXPECT_EQ(window->xml_header, "Vantrel XML Provisioning Configuration");
    EXPECT_TRUE(window->template_.isEmpty());
    EXPECT_TRUE(window->output_path.isEmpty());
    EXPECT_TRUE(window->csv_filename.isEmpty());
    EXPECT_EQ(window->sign, vn::AccountPair::none);
}

TEST_F(WindowTest, BrowseDialogsHaveTheirTitlesFiltersAndStartAtTheLastChoice) {
    choose_template("/t/one.txt");
    choose_template("/t/two.txt");
    choose_output("/out");
    choose_csv("/c/s.csv");
    window->ui.radioButton_ver2->click();
    choose_template("/t/x.xml");

    const auto files = shown("open_file");
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].title, "Select the ver1 TXT configuration template");
    EXPECT_EQ(files[0].text, "TXT ver1 config template (*.txt)");
    EXPECT_EQ(files[0].detail, "");
    EXPECT_EQ(files[1].detail, "/t/one.txt");
    EXPECT_EQ(files[2].title, "Browse to select the CSV file");
    EXPECT_EQ(files[2].text, "CSV File (*.csv)");
    EXPECT_EQ(files[3].title, "Select the ver2 XML configuration template");
    EXPECT_EQ(files[3].text, "XML ver2 config template (*.xml)");
    EXPECT_EQ(files[3].parent, window.get());
    const auto folders = shown("choose_folder");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].title, "Select the directory for generated XML files");

    EXPECT_EQ(window->template_, "/t/x.xml");
    EXPECT_EQ(window->ui.label_get_config->text(), QDir::toNativeSeparators("/t/x.xml"));
    EXPECT_EQ(window->output_path, "/out");
    EXPECT_EQ(window->ui.label_get_output_path->text(), QDir::toNativeSeparators("/out"));
}

TEST_F(WindowTest, CancellingABrowseDialogClearsTheSelection) {
    choose_template("/t/one.txt");
    choose_template("");
    EXPECT_TRUE(window->template_.isEmpty());
    EXPECT_TRUE(window->ui.label_get_config->text().isEmpty());
    choose_output("/out");
    window->ui.pushButton_run->click();
    EXPECT_EQ(status(), "Error: Please set configuration template file.");
}

TEST_F(WindowTest, StatusLineLevelsAndEmptyMessages) {
    window->warning_msg("careful");
    EXPECT_EQ(status(), "Warning: careful");
    EXPECT_TRUE(status_icon().contains(":/img/warning.ico"));
    window->info_msg("note");
    EXPECT_EQ(status(), "Info: note");
    EXPECT_TRUE(status_icon().contains(":/img/info.ico"));
    window->error_msg("bad");
    EXPECT_EQ(status(), "Error: bad");
    EXPECT_EQ(status_icon(),
              "<html><head/><body><p><img src=\":/img/error.ico\"/></p></body></html>");
    window->error_msg("");
    EXPECT_EQ(status(), "Error: bad");
    window->clear_msg();
    EXPECT_TRUE(status().isEmpty());
    EXPECT_TRUE(status_icon().isEmpty());
}

TEST_F(WindowTest, RunChecksTheGeneralSettingsInOrder) {
    window->ui.pushButton_run->click();
    EXPECT_EQ(status(), "Error: Please set configuration template file.");
    choose_template("/t/one.txt");
    window->ui.pushButton_run->click();
    EXPECT_EQ(status(), "Error: Please set output path.");
}

TEST_F(WindowTest, PasswordRule) {
    struct Case {
        QString password;
        QString status;  // empty: accepted
    };
    const QString too_long = "Error: XML Password can only be 40 digit maximum.";
    const QString not_ascii = "Error: XML Password can only be ASCII between 33 and 126";
    const Case cases[] = {
        {"", "Error: XML Password is required since Encrypt XML been checked."},
        {"   ", "Error: XML Password cannot be blank space."},
        {QString(41, ' '), "Error: XML Password cannot be blank space."},
        {QString::fromUtf8("\u00a0\t"), "Error: XML Password cannot be blank space."},
        {QString(40, 'a'), ""},
        {QString(41, 'a'), too_long},
        {QString(20, 'a') + " " + QString(20, 'b'), too_long},
        {"ab cd", not_ascii},
        {QString::fromUtf8("caf\u00e9"), not_ascii},
        {"a\x7f", not_ascii},
        {"~", ""},
        {"!Az09{}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        window->error_msg("before");
        EXPECT_EQ(window->xml_password_validator(c.password), c.status.isEmpty());
        EXPECT_EQ(status(), c.status);
    }
}

TEST_F(WindowTest, PasswordIsIgnoredWhileEncryptionIsOff) {
    TempDir out;
    choose_template(examples + "/template_ver1.txt");
    choose_output(QString::fromStdString(out.str()));
    choose_csv(examples + "/settings_ver1.csv");
    window->ui.lineEdit_password->setText(" ");
    window->ui.pushButton_run->click();
    EXPECT_TRUE(status().isEmpty());
    EXPECT_EQ(shown("information").size(), 1u);

    window->ui.checkBox_to_encrypt->click();
    window->ui.pushButton_run->click();
    EXPECT_EQ(status(), "Error: XML Password cannot be blank space.");
    EXPECT_EQ(shown("information").size(), 1u);
}

TEST_F(WindowTest, Ver1CsvRunWritesTheDeviceFilesAndReportsSuccess) {
    TempDir out;
    choose_template(examples + "/template_ver1.txt");
    choose_output(QString::fromStdString(out.str()));
    choose_csv(examples + "/settings_ver1.csv");
    window->error_msg("an earlier message");
    window->ui.pushButton_run->click();

    const auto reports = shown("information");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Success:");
    EXPECT_EQ(reports[0].text, success_text);
    EXPECT_EQ(reports[0].parent, window.get());
    EXPECT_TRUE(status().isEmpty());
    EXPECT_EQ(vn::test::list_folder(out.path()),
              (std::vector<std::string>{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml",
                                        "cfg0a1b2c000003.xml"}));
    const std::string third = read_bytes(out / "cfg0a1b2c000003.xml");
    EXPECT_NE(third.find("<mac>0A1B2C000003</mac>"), std::string::npos);
    EXPECT_NE(third.find("    <P3>R&amp;D &lt;lab&gt;</P3>"), std::string::npos);
    EXPECT_NE(third.find("<!-- Vantrel XML Provisioning Configuration -->"), std::string::npos);
}

TEST_F(WindowTest, CopiesLeftOlderThanTheirDeviceFilesAreAWarningAfterTheSuccessBox) {
    TempDir out;
    choose_template(examples + "/template_ver1.txt");
    choose_output(QString::fromStdString(out.str()));
    choose_csv(examples + "/settings_ver1.csv");
    window->ui.checkBox_to_encrypt->setChecked(true);
    window->ui.lineEdit_password->setText("Pa55-w0rd!x");
    window->ui.pushButton_run->click();
    ASSERT_EQ(shown("information").size(), 1u);
    EXPECT_TRUE(status().isEmpty());
    // The earlier run was a minute ago; this one runs without "Encrypt XML" and with another
    // header, so every device file changes.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out.path()))
        if (entry.is_regular_file())
            std::filesystem::last_write_time(entry.path(),
                                             entry.last_write_time() - std::chrono::minutes(1));
    window->ui.checkBox_to_encrypt->setChecked(false);
    window->xml_header = "Second floor";
    window->ui.pushButton_run->click();

    ASSERT_EQ(shown("information").size(), 2u);
    EXPECT_EQ(dialogs->shown.back().kind, "information");  // no box for the warning
    EXPECT_EQ(status(),
              "Warning: 3 encrypted copies in the folder \"encrypted\" are older than "
              "their device files and hold earlier settings: encrypt again, or delete "
              "them.\n3 device files: 3 changed.");
    EXPECT_TRUE(status_icon().contains("warning.ico"));
}

// A run into a folder that holds its device files: the same "Success:" box, then the status
// line says what was done (a first run leaves it empty), after a warning naming the files of
// rows no longer in the CSV settings file.
TEST_F(WindowTest, ARerunSaysWhatItDidAfterTheSuccessBox) {
    TempDir work;
    const std::filesystem::path out = work / "out";
    std::filesystem::create_directory(out);
    const std::string header = "mac,P35,P3\n";
    write_bytes(work / "s.csv", header + "0a1b2c000001,1,a\n0a1b2c000002,2,b\n0a1b2c000003,3,c\n");
    choose_template(examples + "/template_ver1.txt");
    choose_output(QString::fromStdString(out.string()));
    choose_csv(QString::fromStdString((work / "s.csv").string()));
    window->ui.checkBox_to_encrypt->setChecked(true);
    window->ui.lineEdit_password->setText("Pa55-w0rd!x");
    const struct {
        const char* name;
        std::string rows;
        QString status;
        const char* icon;
    } runs[] = {
        {"into an empty folder", "0a1b2c000001,1,a\n0a1b2c000002,2,b\n0a1b2c000003,3,c\n", "", ""},
        {"the same again", "0a1b2c000001,1,a\n0a1b2c000002,2,b\n0a1b2c000003,3,c\n",
         "Info: 3 device files: 3 unchanged.", "info.ico"},
        {"one row changed", "0a1b2c000001,1,a\n0a1b2c000002,2,B\n0a1b2c000003,3,c\n",
         "Info: 3 device files: 1 changed, 2 unchanged.", "info.ico"},
        {"a row removed", "0a1b2c000001,1,a\n0a1b2c000002,2,B\n",
         "Warning: 1 device file in the output folder is not in this CSV settings file and is "
         "left as it is: cfg0a1b2c000003.xml\n2 device files: 2 unchanged.",
         "warning.ico"},
    };
    std::size_t boxes = 0;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        write_bytes(work / "s.csv", header + run.rows);
        window->ui.pushButton_run->click();
        const auto reports = shown("information");
        ASSERT_EQ(reports.size(), ++boxes);
        EXPECT_EQ(reports.back().title, "Success:");
        EXPECT_EQ(reports.back().text, success_text);
        EXPECT_EQ(dialogs->shown.back().kind, "information");
        EXPECT_EQ(status(), run.status);
        if (*run.icon) {
            EXPECT_TRUE(status_icon().contains(run.icon)) << status_icon().toStdString();
        } else {
            EXPECT_TRUE(status_icon().isEmpty());
        }
    }
    EXPECT_EQ(vn::test::list_folder(out),
              (std::vector<std::string>{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml",
                                        "cfg0a1b2c000003.xml", "encrypted"}));
}

TEST_F(WindowTest, ManualTabGoesToManualGenerationEvenWithACsvChosen) {
    TempDir out;
    choose_template(examples + "/template_ver1.txt");
    choose_output(QString::fromStdString(out.str()));
    choose_csv(examples + "/settings_ver1.csv");
    window->ui.tabWidget->setCurrentIndex(1);
    window->ui.lineEdit_starting_address->setText("0A1B2C0000FF");
    window->ui.lineEdit_units->setText("2");
    window->ui.pushButton_run->click();
    EXPECT_EQ(shown("information").size(), 1u);
    EXPECT_EQ(vn::test::list_folder(out.path()),
              (std::vector<std::string>{"cfg0a1b2c0000ff.xml", "cfg0a1b2c000100.xml"}));
}

TEST_F(WindowTest, MissingCsvIsReportedOnTheStatusLine) {
    TempDir out;
    choose_template(examples + "/template_ver1.txt");
    choose_output(QString::fromStdString(out.str()));
    window->ui.pushButton_run->click();
    EXPECT_EQ(status(), "Error: Please set csv file.");
    EXPECT_TRUE(shown("information").empty());
}

TEST_F(WindowTest, DuplicatePValuesShowTheReportThenTheStatusLine) {
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1\nP2 = a\nP35 = 2\n");
    write_bytes(work / "s.csv", "mac\n0a1b2c000001\n");
    std::filesystem::create_directory(work / "out");
    choose_template(QString::fromStdString((work / "t.txt").string()));
    choose_output(QString::fromStdString((work / "out").string()));
    choose_csv(QString::fromStdString((work / "s.csv").string()));
    window->ui.pushButton_run->click();

    const auto boxes = shown("critical");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error: Found duplicate P values");
    EXPECT_EQ(boxes[0].text,
              "Found duplicate P values in the configuration template:\n\n"
              "  P35 appears in lines 1, 3\n\n"
              "Please check the configuration template and remove duplicate P value "
              "definitions.");
    EXPECT_EQ(status(),
              "Error: The configuration template contains duplicate P value definitions, "
              "please check and fix it.");
    EXPECT_EQ(window->sign, vn::AccountPair::p35);
    EXPECT_TRUE(vn::test::list_folder(work / "out").empty());
}

TEST_F(WindowTest, TextsXmlCannotHoldStopTheRunOnTheStatusLineWithoutSuccess) {
    TempDir work;
    write_bytes(work / "t.txt", "# Account\nP35 = 1\n");
    write_bytes(work / "s.csv", "mac,P3\n0a1b2c000001,a\n0a1b2c000002,a\x01z\n");
    std::filesystem::create_directory(work / "out");
    choose_template(QString::fromStdString((work / "t.txt").string()));
    choose_output(QString::fromStdString((work / "out").string()));
    choose_csv(QString::fromStdString((work / "s.csv").string()));

    // The header (File > Set XML Header) is checked before any device file.
    window->xml_header = "a -- b";
    window->ui.pushButton_run->click();
    EXPECT_EQ(status(), "Error: The XML header holds \"--\", which an XML comment cannot hold.");
    EXPECT_TRUE(vn::test::list_folder(work / "out").empty());

    // A CSV value stops the run at its row; the rows before it are complete.
    window->xml_header = "Site A -";
    window->ui.pushButton_run->click();
    EXPECT_EQ(status(),
              "Error: Row 3 of the CSV settings file: the value in column \"P3\" holds the "
              "character U+0001, which XML does not allow.");
    EXPECT_EQ(vn::test::list_folder(work / "out"), std::vector<std::string>{"cfg0a1b2c000001.xml"});
    EXPECT_TRUE(shown("information").empty());
}

TEST_F(WindowTest, UnexpectedFailureGoesToStandardOutputAndTheStatusLine) {
    TempDir work;
    write_bytes(work / "s.csv", "mac\n0a1b2c000001\n");
    choose_template(QString::fromStdString((work / "missing.txt").string()));
    choose_output(QString::fromStdString(work.str()));
    choose_csv(QString::fromStdString((work / "s.csv").string()));

    std::ostringstream captured;
    auto* old = std::cout.rdbuf(captured.rdbuf());
    window->ui.pushButton_run->click();
    std::cout.rdbuf(old);

    EXPECT_NE(captured.str().find("missing.txt"), std::string::npos);
    EXPECT_TRUE(status().startsWith("Error: ")) << status().toStdString();
    EXPECT_TRUE(status().contains("missing.txt"));
    EXPECT_TRUE(shown("information").empty());
}

// A run that stops part way keeps its reason on the status line, exactly, and says below it how
// many complete device files it left; the next run starts without that line.
TEST_F(WindowTest, AStoppedRunSaysHowManyDeviceFilesItWrote) {
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1000\n");
    write_bytes(work / "s.csv", "mac,P35\n0a1b2c000001,1\n0a1b2c000002,2\n,3\n0a1b2c000004,4\n");
    std::filesystem::create_directory(work / "out");
    choose_template(q(work / "t.txt"));
    choose_output(q(work / "out"));
    choose_csv(q(work / "s.csv"));
    window->ui.pushButton_run->click();
    EXPECT_EQ(status(),
              "Error: Row 4 in CSV file has no MAC address. Please add a MAC address for it and "
              "retry.");
    const auto* left = window->findChild<QLabel*>("label_run_left");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->text(),
              "2 device files were written before the run stopped, each of them complete.");
    EXPECT_TRUE(left->isVisible() || !window->isVisible());
    EXPECT_EQ(vn::test::list_folder(work / "out").size(), 2u);
    EXPECT_TRUE(shown("information").empty());

    write_bytes(work / "s.csv", "mac,P35\n0a1b2c000001,1\n");
    window->ui.pushButton_run->click();
    EXPECT_EQ(shown("information").size(), 1u);
    EXPECT_TRUE(left->text().isEmpty());
}

// A message longer than the status line's two lines is read whole on hover; the Check
// Settings report wraps its lines instead of scrolling sideways.
TEST_F(WindowTest, LongMessagesCanBeReadWhole) {
    const QString advice = QStringLiteral(
        "the CSV settings file '/home/admin/provisioning/site-b/phones-2026.csv' is not valid "
        "UTF-8 (line 2); save it as \"CSV UTF-8\" (the plain \"CSV\" of spreadsheet programs on "
        "Windows is written in the Windows code page)");
    window->error_msg(advice);
    EXPECT_EQ(status(), "Error: " + advice);
    EXPECT_EQ(window->ui.label_status_info->toolTip(), "Error: " + advice);
    // More text than the label shows: the tooltip is the way to all of it.
    const QFontMetrics metrics(window->ui.label_status_info->font());
    const QRect needed = metrics.boundingRect(
        QRect(0, 0, window->ui.label_status_info->width(), 10000), Qt::TextWordWrap, status());
    EXPECT_GT(needed.height(), window->ui.label_status_info->height());
    window->clear_msg();
    EXPECT_TRUE(window->ui.label_status_info->toolTip().isEmpty());

    QDialog dialog;
    const QPlainTextEdit* view = set_up_text_report(dialog, "Check Settings", "Problem: " + advice);
    EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->toPlainText(), "Problem: " + advice);
}

// Device files named by texts that are not MACs are written, and said after the success box.
TEST_F(WindowTest, WarningsOfTheRunFollowTheSuccessBox) {
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1000\n");
    write_bytes(work / "s.csv", "mac,P35\nmodel-a,1\n0a1b2c000002,2\n");
    std::filesystem::create_directory(work / "out");
    choose_template(q(work / "t.txt"));
    choose_output(q(work / "out"));
    choose_csv(q(work / "s.csv"));
    window->ui.pushButton_run->click();
    EXPECT_EQ(shown("information").size(), 1u);
    EXPECT_EQ(status(),
              "Warning: 1 device file is named by a text that is not a MAC: row 2 "
              "(cfgmodel-a.xml).");
    EXPECT_EQ(vn::test::list_folder(work / "out"),
              (std::vector<std::string>{"cfg0a1b2c000002.xml", "cfgmodel-a.xml"}));
}
