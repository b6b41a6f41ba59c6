// The Ver 2 run and encrypted copies, driven through the window.
#include <sstream>

#include "window_fixture.h"

using vn::test::read_bytes;
using vn::test::TempDir;
using vn::test::write_bytes;

namespace {
const QString examples = QStringLiteral(VN_EXAMPLES);
}  // namespace

TEST_F(WindowTest, Ver2RunWritesTheDeviceFiles) {
    TempDir out;
    window->ui.radioButton_ver2->click();
    choose_template(examples + "/template_ver2.xml");
    choose_output(q(out.path()));
    choose_csv(examples + "/settings_ver2.csv");
    window->ui.pushButton_run->click();

    ASSERT_EQ(shown("information").size(), 1u) << status().toStdString();
    EXPECT_EQ(shown("information")[0].title, "Success:");
    EXPECT_TRUE(status().isEmpty());
    const auto files = vn::test::list_folder(out.path());
    ASSERT_FALSE(files.empty());
    for (const auto& name : files) {
        const std::string text = read_bytes(out / name);
        EXPECT_EQ(text.rfind("<?xml", 0), 0u) << name;
        EXPECT_NE(text.find("<!-- Vantrel XML Provisioning Configuration -->"), std::string::npos);
    }
}

TEST_F(WindowTest, Ver2TemplateReportThenStatusLine) {
    TempDir work;
    write_bytes(work / "t.xml",
                "<vn_provision version=\"1\"><config version=\"2\">\n"
                "<item name=\"a\">1</item>\n<item name=\"a\">2</item>\n</config></vn_provision>\n");
    write_bytes(work / "s.csv", "mac,a\n0a1b2c000001,5\n");
    std::filesystem::create_directory(work / "out");
    window->ui.radioButton_ver2->click();
    choose_template(q(work / "t.xml"));
    choose_output(q(work / "out"));
    choose_csv(q(work / "s.csv"));
    window->ui.pushButton_run->click();

    const auto boxes = shown("critical");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error: XML Template Validation Failed");
    EXPECT_EQ(boxes[0].text,
              "Found duplicate item names in the XML template:\n\n"
              "  'a' appears 2 times (at lines 2, 3)\n\n"
              "Please check the configuration template and remove duplicate item definitions.");
    EXPECT_EQ(status(),
              "Error: XML template validation failed. Please check the error message above.");
    EXPECT_TRUE(vn::test::list_folder(work / "out").empty());
}

TEST_F(WindowTest, Ver2RowWithoutMacNamesItsRow) {
    TempDir work;
    write_bytes(work / "s.csv", "mac,account.1.user_id\n0a1b2c000001,1\n\n,2\n");
    std::filesystem::create_directory(work / "out");
    window->ui.radioButton_ver2->click();
    choose_template(examples + "/template_ver2.xml");
    choose_output(q(work / "out"));
    choose_csv(q(work / "s.csv"));
    window->ui.pushButton_run->click();
    EXPECT_EQ(status(),
              "Error: Row 3 in CSV file has no MAC address. Please add a MAC address for it and "
              "retry.");
    EXPECT_EQ(vn::test::list_folder(work / "out"), std::vector<std::string>{"cfg0a1b2c000001.xml"});
    EXPECT_TRUE(shown("information").empty());
}

TEST_F(WindowTest, EncryptionWritesACopyOfEveryDeviceFile) {
    struct Case {
        const char* name;
        std::function<void(mywindow&)> setup;
        QString template_file;
        QString csv_file;
    };
    const Case cases[] = {
        {"ver1 csv", [](mywindow&) {}, examples + "/template_ver1.txt",
         examples + "/settings_ver1.csv"},
        {"ver1 manual",
         [](mywindow& w) {
             w.ui.tabWidget->setCurrentIndex(1);
             w.ui.lineEdit_starting_address->setText("0a1b2c000001");
             w.ui.lineEdit_units->setText("3");
         },
         examples + "/template_ver1.txt", QString()},
        {"ver2", [](mywindow& w) { w.ui.radioButton_ver2->click(); },
         examples + "/template_ver2.xml", examples + "/settings_ver2.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TempDir out;
        c.setup(*window);
        choose_template(c.template_file);
        choose_output(q(out.path()));
        if (!c.csv_file.isEmpty()) choose_csv(c.csv_file);
        window->ui.checkBox_to_encrypt->click();
        window->ui.lineEdit_password->setText("Pa55-word!");
        window->ui.pushButton_run->click();

        ASSERT_EQ(shown("information").size(), 1u) << status().toStdString();
        auto files = vn::test::list_folder(out.path());
        files.erase(std::remove(files.begin(), files.end(), "encrypted"), files.end());
        ASSERT_EQ(files.size(), 3u);
        EXPECT_EQ(vn::test::list_folder(out / "encrypted"), files);
        for (const auto& name : files) {
            const std::string plain = read_bytes(out / name);
            const std::string copy = read_bytes(out / "encrypted" / name);
            EXPECT_EQ(copy.substr(0, 8), "Salted__");
            EXPECT_EQ(copy.size(), 32 + 16 * (plain.size() / 16));
        }
    }
}

TEST_F(WindowTest, AFailingCopyIsReportedWithoutThePassword) {
    TempDir out;
    write_bytes(out / "encrypted", "in the way");
    choose_template(examples + "/template_ver1.txt");
    choose_output(q(out.path()));
    choose_csv(examples + "/settings_ver1.csv");
    window->ui.checkBox_to_encrypt->click();
    window->ui.lineEdit_password->setText("TopSecret#1");

    std::ostringstream captured;
    auto* old = std::cout.rdbuf(captured.rdbuf());
    window->ui.pushButton_run->click();
    std::cout.rdbuf(old);

    EXPECT_TRUE(status().startsWith("Error: ")) << status().toStdString();
    EXPECT_TRUE(status().contains("encrypted"));
    EXPECT_FALSE(status().contains("TopSecret#1"));
    EXPECT_EQ(captured.str().find("TopSecret#1"), std::string::npos);
    EXPECT_NE(captured.str().find("encrypted"), std::string::npos);
    EXPECT_TRUE(shown("information").empty());
    // The first device file stays, without its copy.
    EXPECT_TRUE(std::filesystem::exists(out / "cfg0a1b2c000001.xml"));
    EXPECT_EQ(read_bytes(out / "encrypted"), "in the way");
}
