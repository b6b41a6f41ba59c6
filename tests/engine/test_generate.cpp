// What every generation run shares: cancelling after a device, counting rows, MAC file names.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "engine/generate.h"
#include "engine/mac.h"
#include "engine/text.h"
#include "test_util.h"

using namespace vn;
using vn::test::TempDir;
using vn::test::write_bytes;

namespace {
// Runs the Ver 1 CSV, Ver 1 manual and Ver 2 generators on small inputs in a temporary folder, and
// compares the returned Outcome, what the reporter heard and the files left on disk. The reporters
// derive from a recording one: a run calls them as it goes, and the test afterwards reads the
// recorded names, events and warnings. Loops reuse one output folder for several runs, so they
// empty it between rounds; without that, the files of one round would count in the next. The file
// name checks call mac_file_name_problem directly and need no folder.
OutputOptions into(const std::string& folder) {
    OutputOptions output;
    output.output_folder = folder;
    return output;
}

// Asks to cancel once `limit` devices are written.
class CancellingReporter : public test::RecordingReporter {
public:
    explicit CancellingReporter(std::size_t limit) : limit_(limit) {}
    void devices_expected(std::size_t count) override { expected = count; }
    // Answers from the inherited list of written names, so the answer changes only once a device
    // has been reported. With a limit of 2 it is no at sizes 0 and 1 and yes from 2 on.
    bool cancel_requested() override { return written.size() >= limit_; }
    // Stays empty unless the run announces a count, which keeps "never announced" apart from an
    // announced 0.
    std::optional<std::size_t> expected;

private:
    std::size_t limit_;
};
}  // namespace

// Three devices against a limit of 2 leave one device over: a run that ignored the cancel would
// also write cfg0a1b2c000003.xml and return completed.
TEST(Generate, EveryRunStopsAfterTheDeviceInHandWhenCancelled) {
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1\n");
    write_bytes(work / "t.xml",
                "<vn_provision version=\"1\"><config version=\"2\"></config></vn_provision>");
    // These MACs are also what the sequential case counts up to and what the listing case spells
    // out, so one expected list of file names fits all four cases.
    write_bytes(work / "s.csv", "mac,P35\n0a1b2c000001,1\n0a1b2c000002,2\n0a1b2c000003,3\n");
    const std::string out = (work / "out").string();
    // Must exist before the loop, since directory_iterator throws on a missing folder.
    std::filesystem::create_directory(out);

    struct Case {
        const char* name;
        // Hides the different job types behind one signature. The lambdas capture work and out by
        // reference, so both have to outlive the table.
        std::function<Outcome(Reporter&)> run;
        // The manual runs know their count before the first device and announce it; for the
        // CSV-driven runs no announcement is expected, hence nullopt.
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"ver1 csv",
         [&](Reporter& r) {
             return run_ver1_csv({(work / "t.txt").string(), (work / "s.csv").string(), into(out)},
                                 r);
         },
         std::nullopt},
        {"ver1 sequential",
         [&](Reporter& r) {
             // The sequential flag is left at its default, which makes the run count up from
             // starting_address; the listing case has to switch it off.
             Ver1ManualJob job;
             job.template_path = (work / "t.txt").string();
             job.starting_address = "0a1b2c000001";
             // Units are given as text: "3" from 0a1b2c000001 gives the endings 01, 02 and 03.
             job.units = "3";
             job.output.output_folder = out;
             return run_ver1_manual(job, r);
         },
         3},
        {"ver1 listing",
         [&](Reporter& r) {
             Ver1ManualJob job;
             job.template_path = (work / "t.txt").string();
             job.sequential = false;
             job.mac_list = "0a1b2c000001\n0a1b2c000002\n0a1b2c000003\n";
             job.output.output_folder = out;
             return run_ver1_manual(job, r);
         },
         3},
        {"ver2",
         [&](Reporter& r) {
             return run_ver2({(work / "t.xml").string(), (work / "s.csv").string(), into(out)}, r);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases write the same names, so a file left by the case before would hide one that
        // this case failed to write.
        for (const auto& entry : std::filesystem::directory_iterator(out))
            std::filesystem::remove(entry.path());
        // A new reporter for each case: an old one would already hold two names and ask to cancel
        // before the first device.
        CancellingReporter reporter(2);
        EXPECT_EQ(c.run(reporter), Outcome::cancelled);
        EXPECT_EQ(reporter.written,
                  (std::vector<std::string>{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml"}));
        // Compares the disk with the reports, so a third file written but not reported would fail
        // here.
        EXPECT_EQ(test::list_folder(out), reporter.written);
        EXPECT_EQ(reporter.expected, c.expected);
    }
}

// A run without encryption into a folder that holds encrypted copies: the copies of the files
// it rewrote hold earlier settings, and the run says how many after its completion.
TEST(Generate, EveryRunCountsTheCopiesItLeftOlderThanTheirDeviceFiles) {
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1\n");
    write_bytes(work / "t.xml",
                "<vn_provision version=\"1\"><config version=\"2\"></config></vn_provision>");
    write_bytes(work / "s.csv", "mac,P35\n0a1b2c000001,1\n0a1b2c000002,2\n");
    const std::string out = (work / "out").string();

    // The options are a parameter here, so that one run can be repeated in the same folder with
    // and without encryption.
    const std::function<Outcome(const OutputOptions&, Reporter&)> runs[] = {
        [&](const OutputOptions& output, Reporter& r) {
            return run_ver1_csv({(work / "t.txt").string(), (work / "s.csv").string(), output}, r);
        },
        [&](const OutputOptions& output, Reporter& r) {
            Ver1ManualJob job;
            job.template_path = (work / "t.txt").string();
            job.starting_address = "0a1b2c000001";
            job.units = "2";
            job.output = output;
            return run_ver1_manual(job, r);
        },
        [&](const OutputOptions& output, Reporter& r) {
            return run_ver2({(work / "t.xml").string(), (work / "s.csv").string(), output}, r);
        },
    };
    for (const auto& run : runs) {
        // Clears the files, copies and changed times of the previous kind of run. In the first
        // round the folder is missing, which remove_all accepts.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out + "/encrypted");
        OutputOptions encrypted = into(out);
        encrypted.encrypt = true;
        encrypted.password = "pw";
        test::RecordingReporter first;
        // An assertion that ends the test, because the time changes below would throw if the files
        // were not there.
        ASSERT_EQ(run(encrypted, first), Outcome::completed);
        EXPECT_EQ(first.events.back(), "clear");
        // Files and copies made a minute ago, plus a copy whose device file is gone and a
        // stray file.
        for (const char* name : {"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml"})
            for (const auto& file : {std::filesystem::path(out) / name,
                                     std::filesystem::path(out) / "encrypted" / name})
                std::filesystem::last_write_time(
                    file, std::filesystem::last_write_time(file) - std::chrono::minutes(1));
        // Neither the CSV nor the manual settings name this device, so it must not count as a
        // stale copy, yet it is what the unlisted warnings further down are about.
        write_bytes(std::filesystem::path(out) / "encrypted" / "cfg0a1b2c000009.xml", "x");
        write_bytes(std::filesystem::path(out) / "encrypted" / "notes.txt", "x");
        // File and copy were moved back by the same minute, so no copy is older than its file. The
        // lone copy and the text file have nothing to be compared with.
        EXPECT_FALSE(stale_copies(out, Severity::warning));

        // Another header changes every device file.
        OutputOptions changed = into(out);
        changed.header = "Second floor";
        test::RecordingReporter again;
        // The plain run gives the two device files the present time while their copies stay a
        // minute behind, a gap well above the resolution of file times.
        ASSERT_EQ(run(changed, again), Outcome::completed);
        // Ends the test on another count, since both entries are indexed below.
        ASSERT_EQ(again.warnings.size(), 2u);
        EXPECT_EQ(again.warnings[0].rule, Rule::stale_copies);
        EXPECT_EQ(again.warnings[0].text,
                  "2 encrypted copies in the folder \"encrypted\" are older than their "
                  "device files and hold earlier settings: encrypt again, or delete them.");
        // The copy whose device file is gone is no device's of this run.
        EXPECT_EQ(again.warnings[1].rule, Rule::unlisted_device_files);

        test::RecordingReporter encrypting_again;
        changed.encrypt = true;
        changed.password = "pw";
        // The two copies are brought up to date, so the stale warning goes. The copy of
        // 0a1b2c000009 is still there and keeps the other warning.
        ASSERT_EQ(run(changed, encrypting_again), Outcome::completed);
        ASSERT_EQ(encrypting_again.warnings.size(), 1u);
        EXPECT_EQ(encrypting_again.warnings[0].rule, Rule::unlisted_device_files);
        EXPECT_FALSE(stale_copies(out, Severity::warning));

        // Only the copy is moved back, not its device file, which makes exactly one stale copy and
        // so checks the singular wording.
        const auto copy = std::filesystem::path(out) / "encrypted" / "cfg0a1b2c000001.xml";
        std::filesystem::last_write_time(
            copy, std::filesystem::last_write_time(copy) - std::chrono::minutes(1));
        // The caller chooses the severity: the note passed in has to come back in the finding.
        const std::optional<Finding> one = stale_copies(out, Severity::note);
        ASSERT_TRUE(one);
        EXPECT_EQ(one->severity, Severity::note);
        EXPECT_EQ(one->text,
                  "1 encrypted copy in the folder \"encrypted\" is older than its device file and "
                  "holds earlier settings: encrypt again, or delete it.");
    }
    // A missing folder gives no finding rather than an exception.
    EXPECT_FALSE(stale_copies((work / "missing").string(), Severity::warning));
}

// A CSV run tells, with each device, how far into its file that device's row ends: the
// window's progress without a second read of the file.
TEST(Generate, EachDeviceOfACsvRunTellsHowFarIntoTheFileItsRowEnds) {
    class ReadReporter : public test::RecordingReporter {
    public:
        // Adds to the inherited events instead of a list of its own, so the order of reads,
        // devices and clears can be checked in one comparison.
        void input_read(std::uint64_t done, std::uint64_t size) override {
            events.push_back("read " + std::to_string(done) + " of " + std::to_string(size));
        }
        void device_written(const DeviceWritten& device) override {
            RecordingReporter::device_written(device);
            events.push_back("device");
        }
    };
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1\n");
    const std::string header = "\xEF\xBB\xBFmac,P35\r\n";
    const std::string row1 = "0a1b2c000001,1\r\n\r\n";  // with an empty line after it
    // 14 characters of text and two line breaks of 2 bytes each make 18 bytes. The row itself ends
    // after the first break, at 16.
    const std::string row2 = "0a1b2c000002,\"two\nlines\"\r\n";
    // The line break inside the quotes belongs to the value and must not count as the end of the
    // row.
    const std::string row3 = "0a1b2c000003,3";  // no line break at the end
    // Without a final line break the third row ends where the file ends, so the last progress has
    // to equal the size.
    write_bytes(work / "s.csv", header + row1 + row2 + row3);
    const std::string out = (work / "out").string();
    std::filesystem::create_directory(out);
    ReadReporter reporter;
    ASSERT_EQ(
        run_ver1_csv({(work / "t.txt").string(), (work / "s.csv").string(), into(out)}, reporter),
        Outcome::completed);
    // The parts are 12 (with the 3 byte order mark bytes), 18, 26 and 14 bytes, 70 in all. The
    // expected reads are therefore 28, 56 and 70 of 70.
    const std::size_t size = header.size() + row1.size() + row2.size() + row3.size();
    const auto read = [&](std::size_t done) {
        return "read " + std::to_string(done) + " of " + std::to_string(size);
    };
    // The empty line after the first row is skipped with the next row.
    const std::vector<std::string> expected = {
        "clear",  read(header.size() + row1.size() - 2),
        "device", read(header.size() + row1.size() + row2.size()),
        "device", read(size),
        "device", "clear"};
    // Each read comes before the device of its row, so a window that draws on device_written
    // already has the position.
    EXPECT_EQ(reporter.events, expected);
}

TEST(Generate, MacsThatCannotNameADeviceFile) {
    EXPECT_EQ(mac_file_name_problem("0a1b2c000001"), "");
    // Only fitness as a file name is judged here, not whether the text is a valid MAC.
    EXPECT_EQ(mac_file_name_problem(" odd but fine "), "");
    // The last text is built with its length, because a string made from the bare literal would
    // end at the NUL and be just "ab", which has no problem.
    for (const std::string& mac :
         std::vector<std::string>{"a/b", "a\\b", "../x", std::string("ab\0cd", 5)}) {
        SCOPED_TRACE(mac);
        EXPECT_NE(mac_file_name_problem(mac), "");
    }
}

namespace {
// The text of the first mac element of a device file.
std::string mac_element(const std::string& device) {
    const std::size_t start = device.find("<mac>");
    const std::size_t end = device.find("</mac>");
    if (start == std::string::npos || end == std::string::npos) return "(no mac element)";
    // 5 is the length of the opening tag: for <mac>ab</mac> start is 0 and end is 7, which gives 2
    // characters from position 5.
    return device.substr(start + 5, end - start - 5);
}
}  // namespace

// A MAC written as on a device's label, or with white space around it, names the same device
// file in every run; other texts stay as they are in a CSV and are refused by the manual
// settings.
TEST(Generate, WrittenFormsOfAMacGiveItsTwelveDigitsInEveryRun) {
    struct Case {
        std::string typed;
        // Separators are dropped but the letter case is kept, as in 00-1A-2b-3C-4d-5E giving
        // 001A2b3C4d5E. A text that is not a written form only loses the white space around it.
        std::string mac;  // the MAC text it gives
        bool manual;      // accepted by the manual settings
    };
    const Case cases[] = {
        {"001a2b3c4d5e", "001a2b3c4d5e", true},
        {"00:1A:2B:3C:4D:5E", "001A2B3C4D5E", true},
        {"00:1a:2b:3c:4d:5e", "001a2b3c4d5e", true},
        {"00-1A-2b-3C-4d-5E", "001A2b3C4d5E", true},
        {"001a.2b3c.4d5e", "001a2b3c4d5e", true},
        {"001A.2B3C.4D5E", "001A2B3C4D5E", true},
        {" 001a2b3c4d5e\t", "001a2b3c4d5e", true},
        {"\xC2\xA0"
         "00:1a:2b:3c:4d:5e ",
         "001a2b3c4d5e", true},
        {"00:1a-2b:3c:4d:5e", "00:1a-2b:3c:4d:5e", false},    // two separators
        {"001a:2b3c:4d5e", "001a:2b3c:4d5e", false},          // colons in groups of four
        {"00:1a:2b:3c:4d:5", "00:1a:2b:3c:4d:5", false},      // 11 digits
        {"00:1a:2b:3c:4d:5e0", "00:1a:2b:3c:4d:5e0", false},  // 13 digits
        {"001a.2b3c.4d5", "001a.2b3c.4d5", false},
        {" 0a1b2c00001 ", "0a1b2c00001", false},
    };
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1\n");
    write_bytes(work / "plain.xml",
                "<vn_provision version=\"1\"><config version=\"2\"></config></vn_provision>");
    write_bytes(work / "with_mac.xml",
                "<vn_provision version=\"1\"><mac/><config version=\"2\"></config>"
                "</vn_provision>");
    const std::string out = (work / "out").string();
    for (const Case& c : cases) {
        SCOPED_TRACE("typed: \"" + c.typed + "\"");
        // Asked without naming a system, so the rows that keep their colons are left out on
        // Windows only. It comes before the folder is created, so there is nothing to clean up.
        if (!mac_file_name_problem(c.mac).empty()) {
            // Windows cannot name a file after it: the run stops there (its own test).
            EXPECT_TRUE(windows_file_names);
            continue;
        }
        // The file name is in lower case whatever was typed, while the mac element may keep the
        // typed case.
        const std::string file = "cfg" + ascii_lower(c.mac) + ".xml";
        // The quotes make the spaces and the tab part of the field, so that trimming them is the
        // run's work.
        write_bytes(work / "s.csv", "mac,P35\n\"" + c.typed + "\",7\n");
        // Call it once after each completed run: it checks that the run left exactly one file,
        // reads it, then empties the folder for the next run. A second call would find no file.
        const auto device = [&](const std::string& run) {
            SCOPED_TRACE(run);
            EXPECT_EQ(test::list_folder(out), std::vector<std::string>{file});
            const std::string text = test::read_bytes(work / "out" / file);
            std::filesystem::remove_all(out);
            std::filesystem::create_directory(out);
            return mac_element(text);
        };
        std::filesystem::create_directory(out);
        test::RecordingReporter reporter;

        ASSERT_EQ(run_ver1_csv({(work / "t.txt").string(), (work / "s.csv").string(), into(out)},
                               reporter),
                  Outcome::completed);
        EXPECT_EQ(device("ver1 csv"), c.mac);
        ASSERT_EQ(run_ver2({(work / "plain.xml").string(), (work / "s.csv").string(), into(out)},
                           reporter),
                  Outcome::completed);
        // An inserted element is in upper case, so 00:1a:2b:3c:4d:5e gives 001A2B3C4D5E here.
        EXPECT_EQ(device("ver2, a mac element inserted"), ascii_upper(c.mac));
        ASSERT_EQ(run_ver2({(work / "with_mac.xml").string(), (work / "s.csv").string(), into(out)},
                           reporter),
                  Outcome::completed);
        // An element the template already has receives the MAC in its typed case, unlike the
        // inserted one.
        EXPECT_EQ(device("ver2, the template's mac element"), c.mac);

        Ver1ManualJob job;
        job.template_path = (work / "t.txt").string();
        job.output.output_folder = out;
        job.sequential = false;
        job.mac_list = c.typed + "\n";
        // The reporter has heard the earlier runs as well; clearing makes sure the last event
        // below comes from this one.
        reporter.events.clear();
        EXPECT_EQ(run_ver1_manual(job, reporter), c.manual ? Outcome::completed : Outcome::stopped);
        if (c.manual) {
            EXPECT_EQ(device("manual list"), c.mac);
        } else {
            EXPECT_EQ(reporter.events.back(), "error: " + std::string(msg::invalid_mac));
        }

        // The starting address is taken as typed: white space around it is refused.
        const bool spaced = trim_white_space(c.typed) != c.typed;
        // The job is reused with its list still filled, so this flag alone decides which of the
        // two inputs counts. Units keep their default, and device() expecting a single file shows
        // that this means one device.
        job.sequential = true;
        job.starting_address = c.typed;
        reporter.events.clear();
        EXPECT_EQ(run_ver1_manual(job, reporter),
                  c.manual && !spaced ? Outcome::completed : Outcome::stopped);
        if (c.manual && !spaced) {
            EXPECT_EQ(device("manual sequential"), c.mac);
        }
        // Also removes whatever a stopped run might have left, as device() is not called after
        // those.
        std::filesystem::remove_all(out);
    }
}

// The MAC list's checks, duplicates and successors work on the 12 digits of each written form.
TEST(Generate, ManualSettingsCompareAndCountOnTheTwelveDigits) {
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1\n");
    const std::string out = (work / "out").string();
    std::filesystem::create_directory(out);
    Ver1ManualJob job;
    job.template_path = (work / "t.txt").string();
    job.output.output_folder = out;
    test::RecordingReporter reporter;

    job.sequential = false;
    // The first and third lines are the same twelve digits with other separators and spaces; the
    // middle one ends in 5f and is a different device.
    job.mac_list = "00:1a:2b:3c:4d:5e\n001a.2b3c.4d5f\n 00-1a-2b-3c-4d-5e \n";
    EXPECT_EQ(run_ver1_manual(job, reporter), Outcome::stopped);
    // The message quotes the later of the two, as typed but without the spaces around it.
    EXPECT_EQ(reporter.events.back(),
              "error: 00-1a-2b-3c-4d-5e" + std::string(msg::duplicated_mac_suffix));
    // The whole list is checked before anything is written: the first two MACs are good, yet they
    // leave no file. A CSV run differs, as it keeps the devices before the problem.
    EXPECT_EQ(test::list_folder(out), std::vector<std::string>{});

    job.sequential = true;
    job.starting_address = "00:1A:2B:3C:4D:FF";
    job.units = "2";
    ASSERT_EQ(run_ver1_manual(job, reporter), Outcome::completed);
    // Adding 1 to 4dff carries to 4e00. The same reporter heard the stopped run, so this also
    // shows that no device was reported there.
    EXPECT_EQ(reporter.written,
              (std::vector<std::string>{"cfg001a2b3c4dff.xml", "cfg001a2b3c4e00.xml"}));
    EXPECT_EQ(mac_element(test::read_bytes(work / "out" / "cfg001a2b3c4dff.xml")), "001A2B3C4DFF");
}

TEST(Generate, MacsThatWindowsRefusesInAFileName) {
    const struct {
        std::string mac;
        // What the message prints: control characters appear as a backslash, x and two hexadecimal
        // digits, so a tab becomes \x09.
        const char* shown;
    } cases[] = {
        {"a:b", "a:b"},        {"0a1b2c00000*", "0a1b2c00000*"},
        {"ab?", "ab?"},        {"a\"b", "a\"b"},
        {"<ab", "<ab"},        {"ab>", "ab>"},
        {"a|b", "a|b"},        {"a\tb", "a\\x09b"},
        {"ab\x1f", "ab\\x1f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The second argument chooses the Windows rules by hand, which gives the same result on
        // whatever system the test runs.
        EXPECT_EQ(mac_file_name_problem(c.mac, true),
                  std::string("The MAC address \"") + c.shown +
                      "\" cannot name a device file on Windows: it holds a colon, *, ?, \", <, >, "
                      "| or a control character.");
        // Linux takes every one of them in a file name.
        EXPECT_EQ(mac_file_name_problem(c.mac, false), "");
    }
    // What every system refuses keeps its own message; names Windows takes pass.
    EXPECT_EQ(mac_file_name_problem("a/b:c", true), mac_file_name_problem("a/b:c", false));
    EXPECT_EQ(mac_file_name_problem("0A1B2C000001", true), "");
    // The bytes of non-ASCII letters are 0x80 and above. They must not pass for control
    // characters, as they would if compared as negative char values.
    EXPECT_EQ(mac_file_name_problem("Büro-é 設定", true), "");
}

// The reporter hears everything in the order of the rows: each device before a problem,
// complete on disk, before the problem, and nothing after it.
TEST(Generate, EveryDeviceBeforeAProblemIsCompleteAndHeardBeforeIt) {
    class OrderReporter : public test::RecordingReporter {
    public:
        void device_written(const DeviceWritten& device) override {
            RecordingReporter::device_written(device);
            // Complete when heard: the file holds its whole text under its name.
            events.push_back("device " + device.file.filename().string() + " " +
                             std::to_string(std::filesystem::file_size(device.file)));
        }
    };
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1\n");
    write_bytes(work / "t.xml",
                "<vn_provision version=\"1\"><config version=\"2\">"
                "<item name=\"alias_a\">1</item></config></vn_provision>");
    // The header is row 1, so these are rows 2 to 4 and whatever a case appends is row 5. The
    // repeated MAC is first seen in row 3, hence "Rows 3 and 5".
    const std::string rows = "0a1b2c000001,1\n0a1b2c000002,2\n0a1b2c000003,3\n";
    struct Case {
        const char* name;
        // Selects both the function and the template that goes with it.
        bool ver2;
        std::string csv;  // rows 2 to 4 are good
        const char* problem;
    };
    // The bad byte in the last case comes after three good rows that still have to be written, so
    // the encoding can't be refused for the file as a whole beforehand.
    const Case cases[] = {
        {"a value XML cannot hold, Ver 1", false, "mac,P35\n" + rows + "0a1b2c000004,a\x01z\n",
         "error: Row 5"},
        {"a value XML cannot hold, Ver 2", true, "mac,alias_a\n" + rows + "0a1b2c000004,a\x01z\n",
         "error: Row 5"},
        {"a repeated MAC, Ver 1", false, "mac,P35\n" + rows + "0a1b2c000002,4\n", "Rows 3 and 5"},
        {"text that is not UTF-8, Ver 2", true, "mac,alias_a\n" + rows + "0a1b2c000004,\xff\n",
         "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = (work / "out").string();
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        write_bytes(work / "s.csv", c.csv);
        OrderReporter reporter;
        const Outcome outcome =
            c.ver2 ? run_ver2({(work / "t.xml").string(), (work / "s.csv").string(), into(out)},
                              reporter)
                   : run_ver1_csv({(work / "t.txt").string(), (work / "s.csv").string(), into(out)},
                                  reporter);
        EXPECT_EQ(outcome, Outcome::stopped);
        // Ends the test on a mismatch, because the loop below indexes three names.
        ASSERT_EQ(reporter.written,
                  (std::vector<std::string>{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml",
                                            "cfg0a1b2c000003.xml"}));
        EXPECT_EQ(test::list_folder(out), reporter.written);
        // clear, the three devices, then the problem and nothing else.
        ASSERT_GE(reporter.events.size(), 5u);
        // Searching backwards from position 0 is a test for a beginning. The 1 skips the opening
        // clear, and the size that follows the name is not compared.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(reporter.events[1 + i].rfind("device " + reporter.written[i], 0), 0u)
                << reporter.events[1 + i];
        // Index 4 follows the clear at 0 and the devices at 1 to 3, so the problem has to come
        // directly after the last device.
        EXPECT_NE(reporter.events[4].find(c.problem), std::string::npos) << reporter.events[4];
        EXPECT_EQ(reporter.events.back().rfind("device", 0), std::string::npos);
    }
}

// A run into a folder without device files looks no further at the files it wrote, but still
// names the copies there of devices it did not write.
TEST(Generate, AFirstRunIntoAFolderNamesTheCopiesOfOtherDevices) {
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1\n");
    write_bytes(work / "s.csv", "mac,P35\n0a1b2c000001,1\n0a1b2c000002,2\n");
    const std::string out = (work / "out").string();
    std::filesystem::create_directories(work / "out" / "encrypted");
    write_bytes(work / "out" / "encrypted" / "cfg0a1b2c0000ff.xml", "an old copy");
    write_bytes(work / "out" / "notes.txt", "not a device file");
    // The plain round comes first. After an encrypted one, its copies would still be there and
    // would be older than the files the plain round writes.
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "plain");
        // Makes the second round a first run again. In the first round there is nothing to remove,
        // which is not an error.
        std::filesystem::remove(work / "out" / "cfg0a1b2c000001.xml");
        std::filesystem::remove(work / "out" / "cfg0a1b2c000002.xml");
        OutputOptions output = into(out);
        output.encrypt = encrypt;
        output.password = "first-Run-pw1";
        test::RecordingReporter reporter;
        ASSERT_EQ(
            run_ver1_csv({(work / "t.txt").string(), (work / "s.csv").string(), output}, reporter),
            Outcome::completed);
        // One warning in both rounds: the text file is not counted, and the copies made by the
        // encrypted round belong to devices in the CSV.
        ASSERT_EQ(reporter.warnings.size(), 1u);
        EXPECT_EQ(reporter.warnings[0].text,
                  "1 device file in the output folder is not in this CSV settings file and is "
                  "left as it is: encrypted/cfg0a1b2c0000ff.xml");
    }
}

// A cancel asked for after the last device is a cancelled run, as after any other device.
TEST(Generate, ACancelAfterTheLastDeviceCancelsTheRun) {
    TempDir work;
    write_bytes(work / "t.txt", "P35 = 1\n");
    write_bytes(work / "s.csv", "mac,P35\n0a1b2c000001,1\n0a1b2c000002,2\n");
    const std::string out = (work / "out").string();
    std::filesystem::create_directory(out);
    // The limit equals the number of rows, so the answer turns to yes only after the last device.
    // The run has to ask once more at that point instead of simply completing.
    CancellingReporter reporter(2);
    EXPECT_EQ(
        run_ver1_csv({(work / "t.txt").string(), (work / "s.csv").string(), into(out)}, reporter),
        Outcome::cancelled);
    // Cancelled does not mean undone: both files stay on disk.
    EXPECT_EQ(test::list_folder(out), reporter.written);
    EXPECT_EQ(reporter.written.size(), 2u);
}
