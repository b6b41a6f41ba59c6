// Tests of the manual settings' field checks: their order, each refusal, the list's lines, devices.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/finding.h"
#include "engine/manual_settings.h"

namespace vn {
namespace {

using Names = std::vector<std::string>;

// The window's texts, word for word.
const std::string invalid_mac =
    "MAC Address is invalid, please make sure it is 12 digit with 0 - 9, a - f, A - F.";
const std::string invalid_units = "Units can only be 1 - 99999";
const std::string invalid_sip_id =
    "SIP ID can only be number to increment by 1, if you want use characters, please use CSV "
    "file.";
const std::string invalid_auth_id =
    "Authenticate ID can only be number to increment by 1, if you want use characters, please "
    "use CSV file.";
const std::string sip_prefix_alone =
    "SIP User ID Prefix can only be used if valid Starting SIP User ID is specified.";
const std::string auth_prefix_alone =
    "SIP Authenticate ID can only be used if a valid Starting SIP Authenticate ID is specified.";
const std::string empty_list = "Please enter a list of valid MAC addresses.";
std::string duplicated(const std::string& entry) {
    return entry + " is a duplicated entry in the MAC address list, Please correct it and retry.";
}

// Records every outcome in order ("accepted", or "refused: " and the message) and goes on after
// a refusal, as the check does, or stops there, as a run does.
class Recorder : public ManualCheckListener {
public:
    explicit Recorder(bool go_on) : go_on_(go_on) {}
    void accepted() override { events.push_back("accepted"); }
    bool refused(const Finding& problem) override {
        events.push_back("refused: " + problem.text);
        problems.push_back(problem);
        return go_on_;
    }

    Names events;
    std::vector<Finding> problems;

private:
    bool go_on_;
};

// One device from a valid starting address, as the window starts.
ManualSettings one_device() {
    ManualSettings settings;
    settings.starting_address = "0a1b2c000001";
    return settings;
}

ManualSettings listing(const std::string& mac_list) {
    ManualSettings settings;
    settings.sequential = false;
    settings.mac_list = mac_list;
    return settings;
}

TEST(ManualSettings, EachRefusalHasItsMessageRuleAndWhatBrokeIt) {
    const struct {
        const char* name;
        std::function<void(ManualSettings&)> change;
        std::string message;
        Rule rule;
        std::string value;
        std::size_t line = 0;
        std::string place = "";  // where a list of findings says it is
    } cases[] = {
        {"starting SIP user ID with a letter", [](auto& s) { s.starting_sip_id = "12a"; },
         invalid_sip_id, Rule::starting_sip_id, "12a"},
        {"starting authenticate ID with a space", [](auto& s) { s.starting_auth_id = " 1"; },
         invalid_auth_id, Rule::starting_auth_id, " 1"},
        {"SIP user ID prefix alone", [](auto& s) { s.sip_id_prefix = "ext"; }, sip_prefix_alone,
         Rule::sip_prefix_without_start, "ext"},
        {"authenticate ID prefix of one space alone", [](auto& s) { s.auth_id_prefix = " "; },
         auth_prefix_alone, Rule::auth_prefix_without_start, " "},
        // Text XML cannot hold names the field the window shows; vnxml words it by its flag.
        {"SIP user ID prefix with a control character",
         [](auto& s) {
             s.sip_id_prefix = "ext\x01";
             s.starting_sip_id = "1";
         },
         "The SIP User ID Prefix holds the character U+0001, which XML does not allow.",
         Rule::sip_prefix_text, "ext\x01"},
        {"authenticate ID prefix that is not UTF-8",
         [](auto& s) {
             s.auth_id_prefix = "a\xC3";
             s.starting_auth_id = "1";
         },
         "The SIP Authenticate ID Prefix is not valid UTF-8.", Rule::auth_prefix_text, "a\xC3"},
        {"starting address of 11 digits", [](auto& s) { s.starting_address = "0a1b2c00000"; },
         invalid_mac, Rule::starting_mac, "0a1b2c00000"},
        {"starting address with white space, as typed",
         [](auto& s) { s.starting_address = "0a1b2c000001 "; }, invalid_mac, Rule::starting_mac,
         "0a1b2c000001 "},
        {"units 0", [](auto& s) { s.units = "0"; }, invalid_units, Rule::units, "0"},
        {"units empty", [](auto& s) { s.units = ""; }, invalid_units, Rule::units, ""},
        {"empty list", [](auto& s) { s = listing(""); }, empty_list, Rule::empty_mac_list, ""},
        {"list line that is no MAC, trimmed",
         [](auto& s) { s = listing("0a1b2c000001\n 0a1b2c00000g \n"); }, invalid_mac,
         Rule::mac_list_line, "0a1b2c00000g", 2, "MAC list line 2 \"0a1b2c00000g\""},
        {"list line of spaces", [](auto& s) { s = listing("0a1b2c000001\r\n  \r\n"); }, invalid_mac,
         Rule::mac_list_line, "", 2, "MAC list line 2 \"\""},
        {"list line naming an earlier line's device in another written form",
         [](auto& s) { s = listing("0a:1b:2c:00:00:01\n0A1B2C000001\n"); },
         duplicated("0A1B2C000001"), Rule::duplicated_mac, "0A1B2C000001", 2,
         "MAC list line 2 \"0A1B2C000001\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualSettings settings = one_device();
        c.change(settings);
        Recorder recorder(false);
        EXPECT_EQ(check_manual_settings(settings, recorder), std::nullopt);
        ASSERT_EQ(recorder.problems.size(), 1u);
        const Finding& problem = recorder.problems[0];
        EXPECT_EQ(problem.text, c.message);
        EXPECT_EQ(problem.severity, Severity::problem);
        EXPECT_EQ(problem.rule, c.rule);
        EXPECT_EQ(problem.value, c.value);
        EXPECT_EQ(problem.line, c.line);
        EXPECT_EQ(problem.place, c.place);
    }
}

// The checks in the run's order: the starting IDs, the prefixes without their starts, the
// prefixes' text, then the address and units or the list. A check that goes on hears every
// outcome; a run that stops hears the same up to the first refusal.
TEST(ManualSettings, ChecksInTheRunsOrderAndARunStopsAtTheFirstRefusal) {
    const struct {
        const char* name;
        ManualSettings settings;
        Names events;  // when the listener goes on
    } cases[] = {
        {"every field wrong",
         [] {
             ManualSettings s;
             s.starting_sip_id = "x";
             s.sip_id_prefix = "p\x02";
             s.auth_id_prefix = "a\x01";
             s.starting_address = "bad";
             s.units = "0";
             return s;
         }(),
         {"refused: " + invalid_sip_id, "refused: " + auth_prefix_alone,
          "refused: The SIP User ID Prefix holds the character U+0002, which XML does not allow.",
          "refused: The SIP Authenticate ID Prefix holds the character U+0001, which XML does not "
          "allow.",
          "refused: " + invalid_mac, "refused: " + invalid_units}},
        {"both prefixes alone, address and units wrong",
         [] {
             ManualSettings s;
             s.sip_id_prefix = "p";
             s.auth_id_prefix = "a";
             s.starting_address = "bad";
             s.units = "100000";
             return s;
         }(),
         {"refused: " + sip_prefix_alone, "refused: " + auth_prefix_alone,
          "refused: " + invalid_mac, "refused: " + invalid_units}},
        {"starting IDs right, authenticate ID wrong after them",
         [] {
             ManualSettings s = one_device();
             s.starting_sip_id = "1000";
             s.starting_auth_id = "a1";
             s.units = "ten";
             return s;
         }(),
         {"accepted", "refused: " + invalid_auth_id, "accepted", "refused: " + invalid_units}},
        {"every field right",
         [] {
             ManualSettings s = one_device();
             s.starting_sip_id = "1000";
             s.starting_auth_id = "2000";
             s.sip_id_prefix = "ext";
             return s;
         }(),
         {"accepted", "accepted", "accepted", "accepted"}},
        {"a list after a right starting ID",
         [] {
             ManualSettings s = listing("0a1b2c000001\nbad\n0A1B2C000001\n0a1b2c000002\n");
             s.starting_sip_id = "7";
             return s;
         }(),
         {"accepted", "accepted", "refused: " + invalid_mac, "accepted",
          "refused: " + duplicated("0A1B2C000001"), "accepted"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool clean = c.events == Names(c.events.size(), "accepted");
        Recorder goes_on(true);
        EXPECT_EQ(check_manual_settings(c.settings, goes_on).has_value(), clean);
        EXPECT_EQ(goes_on.events, c.events);

        Names until_refused;
        for (const std::string& event : c.events) {
            until_refused.push_back(event);
            if (event != "accepted") break;
        }
        Recorder stops(false);
        EXPECT_EQ(check_manual_settings(c.settings, stops).has_value(), clean);
        EXPECT_EQ(stops.events, until_refused);
    }
}

// The check goes on through the whole list: every bad line with its number and text, the first
// of two equal lines kept and the later one refused, a line that is no MAC never an earlier one.
TEST(ManualSettings, ACheckThatGoesOnGetsEveryBadLineOfTheList) {
    Recorder recorder(true);
    const ManualSettings settings = listing(
        "0a1b2c000001\n"
        "\n"
        "0a1b2c00000g\r\n"
        "\t0a1b2c000001\n"
        "0A-1B-2C-00-00-02\n"
        "0a1b2c00000g\n"
        " 0a1b.2c00.0002\xE2\x80\xA8"
        "0a1b2c000003\n");
    EXPECT_EQ(check_manual_settings(settings, recorder), std::nullopt);
    const struct {
        std::size_t line;
        std::string entry;
        Rule rule;
        std::string message;
    } expected[] = {
        {2, "", Rule::mac_list_line, invalid_mac},
        {3, "0a1b2c00000g", Rule::mac_list_line, invalid_mac},
        {4, "0a1b2c000001", Rule::duplicated_mac, duplicated("0a1b2c000001")},
        {6, "0a1b2c00000g", Rule::mac_list_line, invalid_mac},
        {7, "0a1b.2c00.0002", Rule::duplicated_mac, duplicated("0a1b.2c00.0002")},
    };
    ASSERT_EQ(recorder.problems.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].line);
        const Finding& problem = recorder.problems[i];
        EXPECT_EQ(problem.line, expected[i].line);
        EXPECT_EQ(problem.value, expected[i].entry);
        EXPECT_EQ(problem.rule, expected[i].rule);
        EXPECT_EQ(problem.text, expected[i].message);
    }
}

// The text a counter starts from, if there is a counter.
std::optional<std::string> first_text(const std::optional<DecimalCounter>& counter) {
    if (!counter) return std::nullopt;
    return counter->text();
}

TEST(ManualSettings, GivesTheDevicesOnceEveryCheckPassed) {
    const struct {
        const char* name;
        ManualSettings settings;
        Names macs;
        std::string first_mac;
        unsigned units;
        unsigned step;
        std::optional<std::string> user_id;  // the counter's first text
        std::optional<std::string> auth_id;
    } cases[] = {
        {"one device, as the window starts",
         one_device(),
         {},
         "0a1b2c000001",
         1,
         1,
         std::nullopt,
         std::nullopt},
        {"a label's form, leading zeros and a step of 2",
         [] {
             ManualSettings s;
             s.starting_address = "0A:1B:2C:00:00:FE";
             s.units = "007";
             s.step_by_2 = true;
             s.starting_sip_id = "0998";
             s.sip_id_prefix = "ext";
             s.mac_list = "not read in sequential mode";
             return s;
         }(),
         {},
         "0A1B2C0000FE",
         7,
         2,
         "998",
         std::nullopt},
        {"a list in the forms of a label, trimmed, in order",
         [] {
             ManualSettings s = listing(" 0a1b2c000001\r\n0A1B.2C00.0002\n00-1a-2b-3c-4d-5e\n");
             s.starting_address = "not read in listing mode";
             s.units = "0";
             s.starting_auth_id = "0005";
             return s;
         }(),
         {"0a1b2c000001", "0A1B2C000002", "001a2b3c4d5e"},
         "",
         0,
         1,
         std::nullopt,
         "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder(false);
        const std::optional<ManualDevices> devices = check_manual_settings(c.settings, recorder);
        ASSERT_TRUE(devices.has_value());
        EXPECT_TRUE(recorder.problems.empty());
        EXPECT_EQ(devices->macs, c.macs);
        EXPECT_EQ(devices->first_mac, c.first_mac);
        EXPECT_EQ(devices->units, c.units);
        EXPECT_EQ(devices->step, c.step);
        EXPECT_EQ(first_text(devices->user_id), c.user_id);
        EXPECT_EQ(first_text(devices->auth_id), c.auth_id);
    }
}

}  // namespace
}  // namespace vn
