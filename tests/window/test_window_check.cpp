// File > Check Settings: the check on what the window holds, both tabs and both versions.
#include "engine/manual_settings.h"
#include "window_fixture.h"

using vn::test::list_folder;
using vn::test::TempDir;
using vn::test::write_bytes;

class CheckSettingsTest : public WindowTest {
protected:
    CheckSettingsTest() {
        write_bytes(work / "t.txt", "P35 = 1000\nP36 = 1000\n");
        write_bytes(work / "t.xml",
                    "<vn_provision version=\"1\"><config version=\"2\">"
                    "<item name=\"alias_a\">5</item></config></vn_provision>");
        std::filesystem::create_directory(work / "out");
    }

    // Chooses the template of a version, the output folder and, when given, a CSV file.
    void prepare(bool ver1, const std::string& csv = "") {
        if (!ver1) window->ui.radioButton_ver2->setChecked(true);
        choose_template(q(work / (ver1 ? "t.txt" : "t.xml")));
        choose_output(q(work / "out"));
        if (!csv.empty()) {
            write_bytes(work / "s.csv", csv);
            choose_csv(q(work / "s.csv"));
        }
    }

    // Runs the check and returns the one report it shows ("" when none).
    QString check() {
        dialogs->shown.clear();
        window->ui.actionCheck_Settings->trigger();
        const auto reports = shown("text_report");
        EXPECT_LE(reports.size(), 1u);
        if (reports.empty()) return QString();
        EXPECT_EQ(reports[0].title, "Check Settings");
        EXPECT_EQ(reports[0].parent, window.get());
        return reports[0].text;
    }

    TempDir work;
};

TEST_F(CheckSettingsTest, CsvTabListsEveryProblemAndNoteOfBothVersionsAndWritesNothing) {
    write_bytes(work / "out" / "cfg0a1b2c000001.xml", "old");
    const std::string csv =
        "mac,P35,alias_a\n"
        "00:1A:2B:3C:4D:01,1,2\n"
        ",2,3\n"
        "0a1b2c000001,3,4\n"
        "001a2b3c4d01,4,5\n";
    for (const bool ver1 : {true, false}) {
        SCOPED_TRACE(ver1 ? "ver1" : "ver2");
        SetUp();
        prepare(ver1, csv);
        const QString report = check();
        const QString notes = ver1 ? QStringLiteral(
                                         "Note: column \"alias_a\" is not in the template; it "
                                         "will be appended to every device file\n")
                                   : QStringLiteral(
                                         "Note: column \"P35\" is not in the template; it will "
                                         "be appended to every device file\n");
        // A run would stop at a problem, so the folder gets no note of what it would do.
        EXPECT_EQ(report,
                  "2 problems, 1 note in 4 rows\n\n" + notes +
                      // The problems in the words a run shows on the status line.
                      "Problem: Row 3 in CSV file has no MAC address. Please add a MAC address "
                      "for it and retry.\n"
                      "Problem: Rows 2 and 5 in CSV file have the same MAC address "
                      "\"001a2b3c4d01\", so both would write cfg001a2b3c4d01.xml. Please correct "
                      "one of them and retry.");
        EXPECT_EQ(list_folder(work / "out"), std::vector<std::string>{"cfg0a1b2c000001.xml"});
        EXPECT_TRUE(status().isEmpty());
    }
}

const QString emptied_auth_note = QStringLiteral(
    "Note: the template gives P36 a value, but without a Starting SIP Authenticate ID every "
    "device gets an empty P36: fill in the Starting SIP Authenticate ID to count from, or leave "
    "the value out of the template");
const QString emptied_notes =
    QStringLiteral(
        "Note: the template gives P35 a value, but without a Starting SIP User ID "
        "every device gets an empty P35: fill in the Starting SIP User ID to count "
        "from, or leave the value out of the template\n") +
    emptied_auth_note;

// After a run, the check says in one note what a run would do to the folder, and names the files
// there of devices no longer in the settings, as the run's warning does.
TEST_F(CheckSettingsTest, OutputFolderNotesWhatARunOfTheManualSettingsWouldDo) {
    prepare(true);
    window->ui.tabWidget->setCurrentIndex(1);
    window->ui.lineEdit_starting_address->setText("0A1B2C000001");
    window->ui.lineEdit_units->setText("3");
    // Counters for the template's P35 and P36, which a run would otherwise empty.
    window->ui.lineEdit_starting_sip_id->setText("100");
    window->ui.lineEdit_starting_auth_id->setText("200");
    window->ui.pushButton_run->click();
    ASSERT_EQ(shown("information").size(), 1u);
    write_bytes(work / "out" / "cfg0a1b2c000002.xml", "old");
    std::filesystem::remove(work / "out" / "cfg0a1b2c000003.xml");
    write_bytes(work / "out" / "cfg0a1b2c0000ff.xml", "gone");

    EXPECT_EQ(check(),
              "2 notes in the manual settings\n\n"
              "Note: a run would write 3 device files into the output folder: 1 new, 1 changed, "
              "1 unchanged (left as they are); changed: cfg0a1b2c000002.xml\n"
              "Note: 1 device file in the output folder is not among the MACs of the 3 units "
              "from 0A1B2C000001 and is left as it is: cfg0a1b2c0000ff.xml");
    EXPECT_EQ(list_folder(work / "out"),
              (std::vector<std::string>{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml",
                                        "cfg0a1b2c0000ff.xml"}));
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(CheckSettingsTest, CleanInputsSayNothingWasFound) {
    prepare(true, "mac,P35\n0a1b2c000001,1\n0a1b2c000002,2\n");
    EXPECT_EQ(check(), "No problems and no notes in 2 rows.");
    window->ui.tabWidget->setCurrentIndex(1);
    window->ui.lineEdit_starting_address->setText("0a:1b:2c:00:00:01");
    // The template gives P35 and P36 values that a manual run without counters empties.
    EXPECT_EQ(check(), "2 notes in the manual settings\n\n" + emptied_notes);
    window->ui.lineEdit_starting_sip_id->setText("1000");
    EXPECT_EQ(check(), "1 note in the manual settings\n\n" + emptied_auth_note);
    window->ui.lineEdit_starting_auth_id->setText("7");
    EXPECT_EQ(check(), "No problems and no notes in the manual settings.");
    EXPECT_TRUE(list_folder(work / "out").empty());
}

TEST_F(CheckSettingsTest, MissingInputsGiveTheRunsStatusLineErrors) {
    EXPECT_EQ(check(), "");
    EXPECT_EQ(status(), "Error: Please set configuration template file.");
    for (const bool ver1 : {true, false}) {
        SCOPED_TRACE(ver1 ? "ver1" : "ver2");
        SetUp();
        prepare(ver1);
        EXPECT_EQ(check(), "");
        EXPECT_EQ(status(), "Error: Please set csv file.");
    }
    // The manual tab needs no CSV settings file.
    SetUp();
    prepare(true);
    window->ui.tabWidget->setCurrentIndex(1);
    EXPECT_EQ(check(), "1 problem, 2 notes in the manual settings\n\nProblem: " +
                           QString::fromUtf8(vn::msg::invalid_mac.data()) + "\n" + emptied_notes);
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(CheckSettingsTest, ManualTabListsEveryFieldProblemAndEveryBadListLine) {
    prepare(true);
    window->ui.tabWidget->setCurrentIndex(1);
    window->ui.lineEdit_starting_sip_id->setText("12a");
    window->ui.lineEdit_auth_id_prefix->setText("auth");
    window->ui.radioButton_listing_mac->setChecked(true);
    window->ui.textEdit_mac_list->setPlainText(
        "00:1a:2b:3c:4d:01\n"
        "0a1b2c00001\n"
        "\n"
        " 001a.2b3c.4d01 \n"
        "00-1a-2b-3c-4d-02\n"
        "zz");
    const QString invalid = QString::fromUtf8(vn::msg::invalid_mac.data());
    EXPECT_EQ(check(),
              "6 problems, 1 note in the manual settings\n\n"
              "Problem: SIP ID can only be number to increment by 1, if you want use characters, "
              "please use CSV file.\n"
              "Problem: SIP Authenticate ID can only be used if a valid Starting SIP "
              "Authenticate ID is specified.\n"
              "Problem: MAC list line 2 \"0a1b2c00001\": " +
                  invalid +
                  "\n"
                  "Problem: MAC list line 3 \"\": " +
                  invalid +
                  "\n"
                  "Problem: MAC list line 4 \"001a.2b3c.4d01\": 001a.2b3c.4d01 is a duplicated "
                  "entry in the MAC address list, Please correct it and retry.\n"
                  "Problem: MAC list line 6 \"zz\": " +
                  invalid + "\n" + emptied_auth_note);
    EXPECT_TRUE(list_folder(work / "out").empty());
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(CheckSettingsTest, ALongFileShowsProgressAndCanBeCancelled) {
    std::string csv = "mac,P35\n";
    for (int row = 0; row < 20; ++row) csv += "0a1b2c00" + std::to_string(1000 + row) + ",7\n";
    prepare(true, csv);
    window->progress_delay_ms = 0;
    dialogs->cancel_at = 1;  // Cancel pressed once the first row is counted
    const QString report = check();
    const auto progress = shown("progress");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].text, "0");  // the file is not read to count its rows
    EXPECT_EQ(progress[0].detail, "Checking rows");
    // "mac,P35\n" and twenty rows of 15 bytes: the first row's share.
    ASSERT_FALSE(dialogs->progress_shares.empty());
    EXPECT_DOUBLE_EQ(dialogs->progress_shares.front(), (8.0 + 15) / (8 + 20 * 15));
    EXPECT_EQ(report, "No problems and no notes in the first 1 row (the check was cancelled).");
    EXPECT_TRUE(list_folder(work / "out").empty());
}

TEST_F(CheckSettingsTest, TheHeaderOfTheRunIsCheckedToo) {
    prepare(true, "mac,P35\n0a1b2c000001,1\n");
    window->xml_header = QStringLiteral("site -- a");
    const QString report = check();
    EXPECT_TRUE(report.startsWith("1 problem in 1 row\n\nProblem: The XML header holds "))
        << report.toStdString();
}
