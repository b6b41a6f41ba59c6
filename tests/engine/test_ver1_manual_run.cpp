// End-to-end tests of the Ver 1 run from manual settings: checks, MAC sequences and lists, IDs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/generate.h"
#include "engine/mac.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::list_folder;
using test::read_bytes;
using test::RecordingReporter;
using test::TempDir;
using test::write_bytes;
using Names = std::vector<std::string>;

// The text of the first element named `key` in a device file, or "(missing)".
std::string element(const std::string& document, const std::string& key) {
    const std::string open = "<" + key + ">";
    const auto start = document.find(open);
    if (start == std::string::npos) return "(missing)";
    const auto end = document.find("</" + key + ">", start);
    return document.substr(start + open.size(), end - start - open.size());
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class Ver1ManualRun : public ::testing::Test {
protected:
    Ver1ManualRun() { fs::create_directories(out()); }

    fs::path out() const { return dir.path() / "out"; }

    // A job over the given template with one device and no account, output into out().
    Ver1ManualJob job_for(const std::string& template_text, const std::string& name = "t.txt") {
        write_bytes(dir / name, template_text);
        Ver1ManualJob job;
        job.template_path = path_to_utf8(dir / name);
        job.starting_address = "0a1b2c000001";
        job.output.output_folder = path_to_utf8(out());
        job.output.line_ending = "\n";
        return job;
    }

    // The account pair is kept from run to run, as the window keeps it.
    Outcome run(Ver1ManualJob job) {
        job.sign = static_cast<AccountPair>(sign);
        const Outcome outcome = run_ver1_manual(job, reporter);
        sign = reporter.sign;
        return outcome;
    }

    std::string device(const std::string& mac) const {
        return read_bytes(out() / ("cfg" + mac + ".xml"));
    }

    Names errors() const {
        Names found;
        for (const auto& event : reporter.events)
            if (event.rfind("error: ", 0) == 0) found.push_back(event.substr(7));
        return found;
    }

    TempDir dir;
    int sign = 0;
    RecordingReporter reporter;
};

constexpr const char* account_template = "# Account\nP35 = template user\nP36 = template auth\n";

TEST_F(Ver1ManualRun, WritesTheWholeDocumentWithEmptyAccountAppendedOnce) {
    const char* expected_lf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<!-- HEADER -->\n"
        "<vn_provision version=\"1\">\n"
        "<mac>MAC</mac>\n"
        "  <config version=\"1\">\n"
        "    <!-- Account -->\n"
        "    <P35></P35>\n"
        "    <P271>1</P271>\n"
        "\n"
        "    <P36></P36>\n"
        "\n"
        "  </config>\n"
        "</vn_provision>\n";
    const struct {
        const char* line_ending;
        const char* header;
        const char* shown_header;
    } cases[] = {
        {"\n", "", "Vantrel XML Provisioning Configuration"},
        {"\r\n", "Site A", "Site A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        TempDir output;
        // P35 holds a template value that the empty account replaces; P36 is not defined.
        auto job = job_for("# Account\nP35 = old\nP271 = 1\nnotes\n");
        job.units = "3";
        job.output.output_folder = path_to_utf8(output.path());
        job.output.line_ending = c.line_ending;
        job.output.header = c.header;
        ASSERT_EQ(run(job), Outcome::completed);

        for (const char* mac : {"0a1b2c000001", "0a1b2c000002", "0a1b2c000003"}) {
            SCOPED_TRACE(mac);
            std::string expected = expected_lf;
            expected.replace(expected.find("HEADER"), 6, c.shown_header);
            expected.replace(expected.find("MAC"), 3, mac);
            EXPECT_EQ(read_bytes(output / ("cfg" + std::string(mac) + ".xml")),
                      with_line_endings(expected, c.line_ending));
        }
    }
}

TEST_F(Ver1ManualRun, CountsBothIdsFromTheirStartsAndReportsOnlyClears) {
    auto job = job_for(account_template);
    job.units = "3";
    job.sip_id_prefix = "ext";
    job.starting_sip_id = "1000";
    job.starting_auth_id = "0042";
    ASSERT_EQ(run(job), Outcome::completed);

    const Names macs{"0a1b2c000001", "0a1b2c000002", "0a1b2c000003"};
    const Names users{"ext1000", "ext1001", "ext1002"};
    const Names auths{"42", "43", "44"};
    for (std::size_t i = 0; i < macs.size(); ++i) {
        SCOPED_TRACE(macs[i]);
        const std::string file = device(macs[i]);
        EXPECT_EQ(element(file, "P35"), users[i]);
        EXPECT_EQ(element(file, "P36"), auths[i]);
        EXPECT_EQ(occurrences(file, "<P35>"), 1u);
        EXPECT_EQ(occurrences(file, "<P36>"), 1u);
    }
    EXPECT_EQ(reporter.written,
              (Names{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml", "cfg0a1b2c000003.xml"}));
    // Each accepted check clears the status line (user ID, authenticate ID, address, units),
    // and so does the end of the run.
    EXPECT_EQ(reporter.events, Names(5, "clear"));
}

TEST_F(Ver1ManualRun, CountsStartingIdsOfAnySize) {
    const struct {
        const char* start;
        Names values;
    } cases[] = {
        {"0", {"0", "1"}},
        {"99999999999999999999", {"99999999999999999999", "100000000000000000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        auto job = job_for(account_template);
        job.units = "2";
        job.starting_sip_id = c.start;
        ASSERT_EQ(run(job), Outcome::completed);
        EXPECT_EQ(element(device("0a1b2c000001"), "P35"), c.values[0]);
        EXPECT_EQ(element(device("0a1b2c000002"), "P35"), c.values[1]);
    }
}

TEST_F(Ver1ManualRun, OnlyTheUserIdGivenLeavesTheAuthenticateIdEmpty) {
    auto job = job_for(account_template);
    job.units = "2";
    job.starting_sip_id = "7";
    ASSERT_EQ(run(job), Outcome::completed);
    EXPECT_EQ(element(device("0a1b2c000001"), "P35"), "7");
    EXPECT_EQ(element(device("0a1b2c000002"), "P35"), "8");
    EXPECT_EQ(element(device("0a1b2c000001"), "P36"), "");
    EXPECT_EQ(element(device("0a1b2c000002"), "P36"), "");
}

TEST_F(Ver1ManualRun, EscapesThePrefix) {
    auto job = job_for(account_template);
    job.sip_id_prefix = "A&B";
    job.starting_sip_id = "7";
    job.auth_id_prefix = "<'\">";
    job.starting_auth_id = "1";
    ASSERT_EQ(run(job), Outcome::completed);
    EXPECT_EQ(element(device("0a1b2c000001"), "P35"), "A&amp;B7");
    EXPECT_EQ(element(device("0a1b2c000001"), "P36"), "&lt;&apos;&quot;&gt;1");
}

TEST_F(Ver1ManualRun, SequentialMacsFollowTheStartAndStep) {
    const struct {
        const char* start;
        const char* units;
        bool step_by_2;
        Names files;
        Names mac_texts;
    } cases[] = {
        {"0A1B2C0000FF",
         "2",
         false,
         {"cfg0a1b2c0000ff.xml", "cfg0a1b2c000100.xml"},
         {"0A1B2C0000FF", "0a1b2c000100"}},
        {"0a1b2c000001",
         "3",
         true,
         {"cfg0a1b2c000001.xml", "cfg0a1b2c000003.xml", "cfg0a1b2c000005.xml"},
         {"0a1b2c000001", "0a1b2c000003", "0a1b2c000005"}},
        {"ffffffffffff",
         "2",
         false,
         {"cfg1000000000000.xml", "cfgffffffffffff.xml"},
         {"ffffffffffff", "1000000000000"}},
        {"0a1b2c000001", "00001", false, {"cfg0a1b2c000001.xml"}, {"0a1b2c000001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        TempDir output;
        auto job = job_for(account_template);
        job.starting_address = c.start;
        job.units = c.units;
        job.step_by_2 = c.step_by_2;
        job.output.output_folder = path_to_utf8(output.path());
        ASSERT_EQ(run(job), Outcome::completed);
        EXPECT_EQ(list_folder(output.path()), c.files);
        Names in_order;
        Names found;
        for (const auto& mac : c.mac_texts) {
            in_order.push_back(device_file_name(mac));
            found.push_back(element(read_bytes(output / device_file_name(mac)), "mac"));
        }
        EXPECT_EQ(reporter.written, in_order);
        EXPECT_EQ(found, c.mac_texts);
        reporter.written.clear();
    }
}

TEST_F(Ver1ManualRun, ListedMacsAreTrimmedAndUsedInOrder) {
    auto job = job_for(account_template);
    job.sequential = false;
    job.starting_sip_id = "7";
    // Spaces around the addresses, mixed breaks and a trailing break.
    job.mac_list =
        " 0a1b2c000001 \r\n\t0A1B2C000002\xC2\xA0\xE2\x80\xA8"
        "0a1b2c000003\n";
    ASSERT_EQ(run(job), Outcome::completed);

    EXPECT_EQ(list_folder(out()),
              (Names{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml", "cfg0a1b2c000003.xml"}));
    EXPECT_EQ(reporter.written,
              (Names{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml", "cfg0a1b2c000003.xml"}));
    EXPECT_EQ(element(device("0a1b2c000001"), "mac"), "0a1b2c000001");
    EXPECT_EQ(element(device("0a1b2c000001"), "P35"), "7");
    EXPECT_EQ(element(device("0a1b2c000003"), "P35"), "9");
    EXPECT_EQ(element(device("0a1b2c000002"), "mac"), "0A1B2C000002");
    EXPECT_EQ(element(device("0a1b2c000002"), "P35"), "8");
    EXPECT_EQ(errors(), Names{});
}

TEST_F(Ver1ManualRun, FailedChecksReportOneMessageAndWriteNothing) {
    const std::string duplicated = "0a1b2c000001" + std::string(msg::duplicated_mac_suffix);
    const std::string duplicated_but_for_case =
        "0A1B2C00000F" + std::string(msg::duplicated_mac_suffix);
    const struct {
        const char* name;
        std::function<void(Ver1ManualJob&)> change;
        std::string_view message;
    } cases[] = {
        {"user ID with a letter", [](auto& j) { j.starting_sip_id = "12a"; },
         msg::invalid_starting_sip_id},
        {"user ID with a space", [](auto& j) { j.starting_sip_id = " 12"; },
         msg::invalid_starting_sip_id},
        {"user ID in full-width digits", [](auto& j) { j.starting_sip_id = "\xEF\xBC\x91"; },
         msg::invalid_starting_sip_id},
        {"authenticate ID with a trailing space", [](auto& j) { j.starting_auth_id = "12 "; },
         msg::invalid_starting_auth_id},
        {"user prefix without start", [](auto& j) { j.sip_id_prefix = "ext"; },
         msg::sip_prefix_without_start},
        {"user prefix of one space", [](auto& j) { j.sip_id_prefix = " "; },
         msg::sip_prefix_without_start},
        {"authenticate prefix without start", [](auto& j) { j.auth_id_prefix = "a"; },
         msg::auth_prefix_without_start},
        {"address with a leading space", [](auto& j) { j.starting_address = " 0a1b2c000001"; },
         msg::invalid_mac},
        {"address of 11 digits", [](auto& j) { j.starting_address = "0a1b2c00000"; },
         msg::invalid_mac},
        {"address with g", [](auto& j) { j.starting_address = "0a1b2c00000g"; }, msg::invalid_mac},
        {"units empty", [](auto& j) { j.units = ""; }, msg::invalid_units},
        {"units 0", [](auto& j) { j.units = "0"; }, msg::invalid_units},
        {"units 100000", [](auto& j) { j.units = "100000"; }, msg::invalid_units},
        {"units 1e3", [](auto& j) { j.units = "1e3"; }, msg::invalid_units},
        {"list empty",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "";
         },
         msg::empty_mac_list},
        {"list with an empty line",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "0a1b2c000001\n\n0a1b2c000002";
         },
         msg::invalid_mac},
        {"list with a line of spaces",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "0a1b2c000001\n   \n0a1b2c000002";
         },
         msg::invalid_mac},
        {"list with a bad last line",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "0a1b2c000001\n0a1b2c000002\n0a1b2c00003";
         },
         msg::invalid_mac},
        {"list of one break",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "\n";
         },
         msg::invalid_mac},
        {"list with a repeated entry",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "0a1b2c000001\n0a1b2c000002\n 0a1b2c000001\n0a1b2c000003";
         },
         duplicated},
        {"list with an entry equal to an earlier one but for case: one device file",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "0a1b2c00000f\n0A1B2C00000F\n";
         },
         duplicated_but_for_case},
        // Several wrong fields: the first in the order of the checks is the one reported.
        {"everything wrong",
         [](auto& j) {
             j.starting_sip_id = "x";
             j.starting_auth_id = "y";
             j.auth_id_prefix = "a";
             j.starting_address = "bad";
             j.units = "0";
         },
         msg::invalid_starting_sip_id},
        {"authenticate ID and later wrong",
         [](auto& j) {
             j.starting_sip_id = "1";
             j.starting_auth_id = "y";
             j.sip_id_prefix = "p";
             j.starting_address = "bad";
         },
         msg::invalid_starting_auth_id},
        {"both prefixes without starts",
         [](auto& j) {
             j.sip_id_prefix = "p";
             j.auth_id_prefix = "a";
             j.starting_address = "bad";
         },
         msg::sip_prefix_without_start},
        {"address and units wrong",
         [](auto& j) {
             j.starting_address = "bad";
             j.units = "0";
         },
         msg::invalid_mac},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reporter = RecordingReporter();
        auto job = job_for(account_template);
        job.units = "3";
        c.change(job);
        EXPECT_EQ(run(job), Outcome::stopped);
        EXPECT_EQ(errors(), Names{std::string(c.message)});
        EXPECT_EQ(reporter.events.back(), "error: " + std::string(c.message));
        EXPECT_EQ(list_folder(out()), Names{});
        EXPECT_EQ(reporter.written, Names{});
    }
}

TEST_F(Ver1ManualRun, FailedChecksNameTheirRuleWithTheWindowsText) {
    const struct {
        const char* name;
        std::function<void(Ver1ManualJob&)> change;
        Rule rule;
        std::string value;
        std::size_t line;
        std::string_view message;  // the window's text, unchanged
    } cases[] = {
        {"starting MAC", [](auto& j) { j.starting_address = "0a1b2c00000"; }, Rule::starting_mac,
         "0a1b2c00000", 0, msg::invalid_mac},
        {"units", [](auto& j) { j.units = "0"; }, Rule::units, "0", 0, msg::invalid_units},
        {"starting user ID", [](auto& j) { j.starting_sip_id = "ext1"; }, Rule::starting_sip_id,
         "ext1", 0, msg::invalid_starting_sip_id},
        {"starting authenticate ID", [](auto& j) { j.starting_auth_id = "a1"; },
         Rule::starting_auth_id, "a1", 0, msg::invalid_starting_auth_id},
        {"user prefix without start", [](auto& j) { j.sip_id_prefix = "ext"; },
         Rule::sip_prefix_without_start, "ext", 0, msg::sip_prefix_without_start},
        {"authenticate prefix without start", [](auto& j) { j.auth_id_prefix = "a"; },
         Rule::auth_prefix_without_start, "a", 0, msg::auth_prefix_without_start},
        {"empty list",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "";
         },
         Rule::empty_mac_list, "", 0, msg::empty_mac_list},
        // Lines are counted as the list is split: CR LF and U+2028 end one line each.
        {"bad line after mixed breaks",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "0a1b2c000001\r\n0a1b2c000002\xE2\x80\xA8 0a1b2c0003 \n";
         },
         Rule::mac_list_line, "0a1b2c0003", 3, msg::invalid_mac},
        {"empty line",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "0a1b2c000001\n\n";
         },
         Rule::mac_list_line, "", 2, msg::invalid_mac},
        {"repeated entry, trimmed",
         [](auto& j) {
             j.sequential = false;
             j.mac_list = "0a1b2c000001\n0a1b2c000002\n\t0a1b2c000001\n";
         },
         Rule::duplicated_mac, "0a1b2c000001", 3,
         "0a1b2c000001 is a duplicated entry in the MAC address list, Please correct it and "
         "retry."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reporter = RecordingReporter();
        auto job = job_for(account_template);
        c.change(job);
        EXPECT_EQ(run(job), Outcome::stopped);
        ASSERT_EQ(reporter.problems.size(), 1u);
        EXPECT_EQ(reporter.problems[0].rule, c.rule);
        EXPECT_EQ(reporter.problems[0].value, c.value);
        EXPECT_EQ(reporter.problems[0].line, c.line);
        EXPECT_EQ(errors(), Names{std::string(c.message)});
    }
}

TEST_F(Ver1ManualRun, TemplateRefusedStopsBeforeAnyCheck) {
    auto job = job_for("P35 = 1\nP35 = 2\n");
    job.starting_sip_id = "bad";
    EXPECT_EQ(run(job), Outcome::stopped);
    ASSERT_FALSE(reporter.events.empty());
    // The template's own report comes first: the status line is not cleared before reading,
    // and the starting ID is never checked.
    EXPECT_EQ(reporter.events.front().rfind("report: ", 0), 0u);
    for (const auto& event : reporter.events)
        EXPECT_EQ(event.find(msg::invalid_starting_sip_id), std::string::npos);
    EXPECT_EQ(list_folder(out()), Names{});
}

TEST_F(Ver1ManualRun, TheTemplateChoosesTheAccountKeys) {
    // One sign carried from template to template, as the window keeps it between runs.
    const struct {
        const char* name;
        const char* template_text;
        int sign_after;
        const char* user_key;
        const char* auth_key;
        // Settings that keep their template values.
        std::vector<std::pair<const char*, const char*>> kept;
    } steps[] = {
        {"no pair defined since start-up", "P271 = 1\n", 0, "P35", "P36", {{"P271", "1"}}},
        {"P4060",
         "P35 = t35\nP36 = t36\nP4060 = x\n",
         2,
         "P4060",
         "P4090",
         {{"P35", "t35"}, {"P36", "t36"}}},
        {"none defined keeps the last pair", "P271 = 1\n", 2, "P4060", "P4090", {{"P271", "1"}}},
        {"P3060 after P35",
         "P35 = t35\nP3060 = x\nP3090 = y\n",
         3,
         "P3060",
         "P3090",
         {{"P35", "t35"}}},
        {"P35 after P3060", "P3060 = a\nP35 = b\n", 1, "P35", "P36", {{"P3060", "a"}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        TempDir output;
        auto job = job_for(step.template_text);
        job.units = "2";
        job.starting_sip_id = "100";
        job.starting_auth_id = "200";
        job.output.output_folder = path_to_utf8(output.path());
        ASSERT_EQ(run(job), Outcome::completed);
        EXPECT_EQ(sign, step.sign_after);
        const std::string second = read_bytes(output / "cfg0a1b2c000002.xml");
        EXPECT_EQ(element(second, step.user_key), "101");
        EXPECT_EQ(element(second, step.auth_key), "201");
        EXPECT_EQ(occurrences(second, std::string("<") + step.user_key + ">"), 1u);
        EXPECT_EQ(occurrences(second, std::string("<") + step.auth_key + ">"), 1u);
        for (const auto& [key, value] : step.kept) EXPECT_EQ(element(second, key), value);
    }
}

TEST_F(Ver1ManualRun, EncryptsEveryDeviceFile) {
    auto job = job_for(account_template);
    job.units = "2";
    job.output.encrypt = true;
    job.output.password = "Secret-1";
    ASSERT_EQ(run(job), Outcome::completed);
    EXPECT_EQ(list_folder(out() / "encrypted"),
              (Names{"cfg0a1b2c000001.xml", "cfg0a1b2c000002.xml"}));
    EXPECT_EQ(read_bytes(out() / "encrypted" / "cfg0a1b2c000002.xml").substr(0, 8), "Salted__");
}

TEST_F(Ver1ManualRun, AnOutputFolderThatCannotTakeFilesThrows) {
    auto job = job_for(account_template);
    write_bytes(dir / "not-a-folder", "x");
    job.output.output_folder = path_to_utf8(dir / "not-a-folder");
    EXPECT_THROW(run(job), Failure);
}

}  // namespace
}  // namespace vn
