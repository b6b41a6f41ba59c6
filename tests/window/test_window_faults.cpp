// A disk that fills up during a run started from the window: the user sees why on the status
// line and on standard output, and gets no completion report.
#include <iostream>
#include <sstream>

#include "mounts.h"
#include "window_fixture.h"

using vn::test::list_folder;
using vn::test::TempDir;
using vn::test::write_bytes;

namespace {

// Sends std::cout to a string while it lives.
class CaptureStdout {
public:
    CaptureStdout() : old_(std::cout.rdbuf(captured_.rdbuf())) {}
    ~CaptureStdout() { std::cout.rdbuf(old_); }
    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* old_;
};
}  // namespace

TEST_F(WindowTest, FullDiskShowsTheFailureOnTheStatusLineAndStandardOutput) {
    namespace fs = std::filesystem;
    TempDir work;
    // Each device file and its copy take two memory pages: eight devices do not fit in 16.
    write_bytes(work / "template.txt", "P35 = 1000\nP2 = " + std::string(5000, 'v') + "\n");
    std::string csv = "mac,P35\n";
    for (int i = 1; i <= 8; ++i)
        csv += "0A1B2C00000" + std::to_string(i) + ",200" + std::to_string(i) + "\n";
    write_bytes(work / "settings.csv", csv);
    TempDir holder;
    const fs::path disk = holder / "disk";
    fs::create_directory(disk);
    const auto mount = vn::test::ScopedMount::tmpfs(disk, 16);
    if (!mount.ok()) GTEST_SKIP() << mount.reason();

    choose_template(q(work / "template.txt"));
    choose_output(q(disk));
    choose_csv(q(work / "settings.csv"));
    window->ui.checkBox_to_encrypt->click();
    window->ui.lineEdit_password->setText("fault-Test-pw1");
    std::string printed;
    {
        CaptureStdout capture;
        window->ui.pushButton_run->click();
        printed = capture.text();
    }

    // The file that did not fit: the first device file or copy, in run order, that is missing.
    fs::path missing;
    for (int i = 1; i <= 8 && missing.empty(); ++i) {
        const std::string name = "cfg0a1b2c00000" + std::to_string(i) + ".xml";
        if (!fs::exists(disk / name))
            missing = disk / name;
        else if (!fs::exists(disk / "encrypted" / name))
            missing = disk / "encrypted" / name;
    }
    ASSERT_FALSE(missing.empty()) << "every device fitted: the tmpfs is too large";
    const std::string message = "cannot write '" + missing.string() + "': No space left on device";
    EXPECT_EQ(status().toStdString(), "Error: " + message);
    EXPECT_EQ(printed, message + "\n");
    EXPECT_TRUE(shown("information").empty()) << "a completion report after a failed run";
    for (const fs::path& folder : {disk, disk / "encrypted"})
        for (const std::string& name : list_folder(folder))
            EXPECT_TRUE(name == "encrypted" || name.rfind("cfg0a1b2c", 0) == 0) << name;
}
