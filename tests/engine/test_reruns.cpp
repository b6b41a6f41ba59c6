// Tests of re-runs: a run into a folder that holds its device files writes only what changed,
// keeps every other file and copy untouched, and says what it did and which files no device
// of its own names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bad_input_doc.h"
#include "engine/enc.h"
#include "engine/files.h"
#include "engine/generate.h"
#include "engine/report.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::RecordingReporter;
using test::TempDir;
using test::write_bytes;

// What a test needs to know of a file to tell whether a run touched it.
struct FileState {
    std::string bytes;
    fs::file_time_type time;
    std::uint64_t inode = 0;  // 0 where the system has no inode numbers at hand (Windows)
};

std::uint64_t inode_of(const fs::path& file) {
#ifdef _WIN32
    (void)file;
    return 0;
#else
    struct stat facts {};
    EXPECT_EQ(stat(file.c_str(), &facts), 0) << file;
    return static_cast<std::uint64_t>(facts.st_ino);
#endif
}

// Every device file and copy in the folder, by "cfg....xml" and "encrypted/cfg....xml".
std::map<std::string, FileState> snapshot(const fs::path& out) {
    std::map<std::string, FileState> files;
    for (const char* sub : {"", "encrypted"}) {
        const fs::path folder = out / sub;
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string name =
                (*sub ? std::string(sub) + "/" : std::string()) + entry.path().filename().string();
            files[name] = {read_bytes(entry.path()), fs::last_write_time(entry.path()),
                           inode_of(entry.path())};
        }
    }
    return files;
}

// Sets every file's time to one long past, so that a file written again shows.
void age(const fs::path& out) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) fs::last_write_time(entry.path(), old);
}

// The runs' sources of devices.
enum class Source { ver1_csv, ver1_list, ver1_sequential, ver2 };

// What the user gives a run; each step of a case changes some of it.
struct Inputs {
    std::vector<std::string> macs = {"0a1b2c000001", "0A1B2C000002", "0a1b2c000003",
                                     "0a1b2c000004", "0a1b2c000005", "0a1b2c000006"};
    std::vector<std::string> values = {"a1", "a2", "a3", "a4", "a5", "a6"};
    std::string units = "6";
    std::string password = "first-Pw1";
};

Outcome run(Source source, const Inputs& inputs, const fs::path& work, Reporter& reporter) {
    std::string csv = source == Source::ver2 ? "mac,alias_a\n" : "mac,P3\n";
    for (std::size_t i = 0; i < inputs.macs.size(); ++i)
        csv += inputs.macs[i] + "," + inputs.values[i] + "\n";
    write_bytes(work / "s.csv", csv);
    write_bytes(work / "t.txt", "P35 = 1000\nP36 = 1000\nP3 = Desk\n");
    write_bytes(work / "t.xml",
                "<vn_provision version=\"1\"><config version=\"2\">"
                "<item name=\"alias_a\">5</item></config></vn_provision>");
    OutputOptions output;
    output.output_folder = (work / "out").string();
    output.encrypt = true;
    output.password = inputs.password;
    const std::string csv_path = (work / "s.csv").string();
    switch (source) {
        case Source::ver1_csv:
            return run_ver1_csv({(work / "t.txt").string(), csv_path, output}, reporter);
        case Source::ver2:
            return run_ver2({(work / "t.xml").string(), csv_path, output}, reporter);
        default:
            break;
    }
    Ver1ManualJob job;
    job.template_path = (work / "t.txt").string();
    job.output = output;
    job.sequential = source == Source::ver1_sequential;
    job.starting_address = inputs.macs[0];
    job.units = inputs.units;
    for (const std::string& mac : inputs.macs) job.mac_list += mac + "\n";
    job.sip_id_prefix = "ext";
    job.starting_sip_id = "100";
    return run_ver1_manual(job, reporter);
}

// One run of a case: what the user changed before it, and what it must do.
struct Step {
    const char* name;
    std::function<void(Inputs&)> change;
    std::vector<int> devices_written;  // 1 to 6: the devices whose device files are written
    std::vector<int> copies_written;   // and whose copies are
    std::string counts;                // device_counts_text of the run
    std::string warning;               // the run's one warning, or ""
};

std::string file_of(int device) {
    return "cfg0a1b2c00000" + std::to_string(device) + ".xml";
}

const std::vector<int> all = {1, 2, 3, 4, 5, 6};

const Step first_run = {"into an empty folder", [](Inputs&) {}, all, all, "6 new", ""};
const Step same_again = {"the same run again", [](Inputs&) {}, {}, {}, "6 unchanged", ""};
const Step new_password = {"the password changed",
                           [](Inputs& in) { in.password = "second-Pw2"; },
                           {},
                           all,
                           "6 unchanged; 6 encrypted copies written anew",
                           ""};

// Three rows of a CSV settings file edited, then one removed.
std::vector<Step> csv_steps(const std::string& removed_warning) {
    return {first_run,
            same_again,
            {"three rows changed",
             [](Inputs& in) {
                 in.values[1] = "b2";
                 in.values[3] = "b4";
                 in.values[5] = "b6";
             },
             {2, 4, 6},
             {2, 4, 6},
             "3 changed, 3 unchanged",
             ""},
            new_password,
            {"a row removed",
             [](Inputs& in) {
                 in.macs.erase(in.macs.begin() + 2);
                 in.values.erase(in.values.begin() + 2);
             },
             {},
             {},
             "5 unchanged",
             removed_warning}};
}

// One folder, runs of one source into it in turn.
struct Case {
    const char* name;
    Source source;
    std::vector<Step> steps;
};

std::vector<Case> rerun_cases() {
    const std::string csv_removed =
        "1 device file in the output folder is not in this CSV settings file and is left as it "
        "is: cfg0a1b2c000003.xml";
    return {
        {"Ver 1 CSV", Source::ver1_csv, csv_steps(csv_removed)},
        {"Ver 2", Source::ver2, csv_steps(csv_removed)},
        {"Ver 1 MAC list",
         Source::ver1_list,
         {first_run,
          same_again,
          // The SIP user IDs count down the list: three MACs moved round take each other's.
          {"three MACs moved round in the list",
           [](Inputs& in) {
               std::rotate(in.macs.begin() + 1, in.macs.begin() + 2, in.macs.begin() + 4);
           },
           {2, 3, 4},
           {2, 3, 4},
           "3 changed, 3 unchanged",
           ""},
          new_password,
          {"the last MAC removed from the list",
           [](Inputs& in) { in.macs.pop_back(); },
           {},
           {},
           "5 unchanged",
           "1 device file in the output folder is not in this MAC list and is left as it is: "
           "cfg0a1b2c000006.xml"}}},
        {"Ver 1 sequential MACs",
         Source::ver1_sequential,
         {first_run,
          same_again,
          new_password,
          {"fewer units",
           [](Inputs& in) { in.units = "4"; },
           {},
           {},
           "4 unchanged",
           "2 device files in the output folder are not among the MACs of the 4 units from "
           "0a1b2c000001 and are left as they are: cfg0a1b2c000005.xml and "
           "cfg0a1b2c000006.xml"}}},
    };
}

TEST(Reruns, WriteOnlyWhatChangedAndSayWhatTheyDid) {
    for (const Case& c : rerun_cases()) {
        SCOPED_TRACE(c.name);
        TempDir work;
        fs::create_directory(work / "out");
        Inputs inputs;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.name);
            step.change(inputs);
            age(work / "out");
            const std::map<std::string, FileState> before = snapshot(work / "out");
            RecordingReporter reporter;
            ASSERT_EQ(run(c.source, inputs, work.path(), reporter), Outcome::completed);
            const std::map<std::string, FileState> after = snapshot(work / "out");

            std::set<std::string> written;
            for (const int device : step.devices_written) written.insert(file_of(device));
            for (const int device : step.copies_written)
                written.insert("encrypted/" + file_of(device));
            // Nothing is ever deleted; what was not written is untouched, to the inode.
            for (const auto& [name, old] : before) {
                SCOPED_TRACE(name);
                ASSERT_EQ(after.count(name), 1u);
                const FileState& now = after.at(name);
                if (written.count(name) > 0) {
                    EXPECT_NE(now.time, old.time);
                    continue;
                }
                EXPECT_EQ(now.bytes, old.bytes);
                EXPECT_EQ(now.time, old.time);
                EXPECT_EQ(now.inode, old.inode);
            }
            for (const auto& [name, now] : after) {
                if (before.count(name) == 0) {
                    EXPECT_EQ(written.count(name), 1u) << name;
                }
            }

            // Every copy, kept or new, decrypts with this run's password to its device file.
            for (const auto& [name, now] : after) {
                if (name.rfind("encrypted/", 0) != 0) continue;
                SCOPED_TRACE(name);
                std::string plain;
                decrypt_file(
                    work / "out" / name, [&](std::string_view piece) { plain += piece; },
                    inputs.password);
                EXPECT_EQ(plain, after.at(name.substr(10)).bytes);
            }

            DeviceCounts counts;
            for (const DeviceWritten& device : reporter.done) counts.add(device);
            EXPECT_EQ(device_counts_text(counts), step.counts);
            std::vector<std::string> warnings;
            for (const Finding& warning : reporter.warnings) warnings.push_back(warning.text);
            EXPECT_EQ(warnings, step.warning.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{step.warning});
            for (const Finding& warning : reporter.warnings)
                EXPECT_EQ(warning.rule, Rule::unlisted_device_files);
        }
    }
}

// docs/bad-input.md has a row for every kind of run the table tries.
TEST(Reruns, EveryStepHasARowInTheBadInputTable) {
    std::set<std::string> steps;
    for (const Case& c : rerun_cases())
        for (const Step& step : c.steps)
            steps.insert(std::string("Reruns.WriteOnlyWhatChangedAndSayWhatTheyDid: ") + step.name);
    EXPECT_EQ(test::documented_cases({"Reruns"}),
              std::vector<std::string>(steps.begin(), steps.end()));
}

}  // namespace
}  // namespace vn
