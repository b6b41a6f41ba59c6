// Long runs in the window: the progress dialog and its Cancel button.
#include "window_fixture.h"

using vn::test::TempDir;
using vn::test::write_bytes;

class ProgressTest : public WindowTest {
protected:
    // A Ver 1 CSV run of `rows` devices, ready to start.
    void prepare_csv_run(int rows) {
        write_bytes(work / "t.txt", "P35 = 1\n");
        std::string csv = "mac,P35\n";
        for (int row = 0; row < rows; ++row)
            csv += "0a1b2c00" + std::to_string(1000 + row) + ",7\n";
        write_bytes(work / "s.csv", csv);
        std::filesystem::create_directory(work / "out");
        choose_template(q(work / "t.txt"));
        choose_output(q(work / "out"));
        choose_csv(q(work / "s.csv"));
    }
    TempDir work;
};

TEST_F(ProgressTest, ShortRunsShowNoProgress) {
    prepare_csv_run(5);
    window->ui.pushButton_run->click();
    EXPECT_TRUE(shown("progress").empty());
    EXPECT_EQ(shown("information").size(), 1u);
}

// The window does not read the CSV settings file to count its rows: the bar shows how much of
// the file the run has read, the text the devices written.
TEST_F(ProgressTest, LongCsvRunsShowTheShareOfTheFileRead) {
    window->progress_delay_ms = 0;
    prepare_csv_run(5);
    window->ui.pushButton_run->click();
    const auto progress = shown("progress");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].text, "0");  // no total
    EXPECT_EQ(progress[0].parent, window.get());
    ASSERT_FALSE(dialogs->progress_values.empty());
    EXPECT_EQ(dialogs->progress_values.front(), 1u);
    // "mac,P35\n" and five rows of 15 bytes: the first device's share ends at its row.
    ASSERT_EQ(dialogs->progress_shares.size(), dialogs->progress_values.size());
    EXPECT_DOUBLE_EQ(dialogs->progress_shares.front(), (8.0 + 15) / (8 + 5 * 15));
    EXPECT_EQ(shown("information").size(), 1u);
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(ProgressTest, ManualRunsKnowTheirTotal) {
    window->progress_delay_ms = 0;
    prepare_csv_run(1);
    window->ui.tabWidget->setCurrentIndex(1);
    window->ui.lineEdit_starting_address->setText("0a1b2c000001");
    window->ui.lineEdit_units->setText("12");
    window->ui.pushButton_run->click();
    ASSERT_EQ(shown("progress").size(), 1u);
    EXPECT_EQ(shown("progress")[0].text, "12");
}

TEST_F(ProgressTest, CancelStopsAfterTheDeviceInHand) {
    window->progress_delay_ms = 0;
    dialogs->cancel_at = 1;
    prepare_csv_run(5);
    window->ui.pushButton_run->click();
    EXPECT_TRUE(shown("information").empty());
    EXPECT_EQ(vn::test::list_folder(work / "out"), std::vector<std::string>{"cfg0a1b2c001000.xml"});
    EXPECT_EQ(status(),
              "Warning: The run was cancelled: 1 device files were written before it stopped, "
              "each of them complete.");
}
