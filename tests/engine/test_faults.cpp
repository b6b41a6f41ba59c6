// Faults during a run and bad input files: a disk that fills up, an output folder that turns
// read-only or vanishes between two devices, templates and CSV settings files that are
// folders, empty or unreadable; CSV settings files as spreadsheet programs save them. Each ends
// with a message a person can act on, and every file on disk is either complete or as it was before
// the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bad_input_doc.h"
#include "engine/enc.h"
#include "engine/files.h"
#include "engine/generate.h"
#include "mounts.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using test::list_folder;
using test::read_bytes;
using test::RecordingReporter;
using test::ScopedMount;
using test::TempDir;
using test::write_bytes;

const std::string password = "fault-Test-pw1";
const std::vector<std::string> macs = {"0A1B2C000001", "0A1B2C000002", "0A1B2C000003",
                                       "0A1B2C000004", "0A1B2C000005", "0A1B2C000006",
                                       "0A1B2C000007", "0A1B2C000008"};

// Long enough that every device file and copy takes two memory pages on a tmpfs.
const std::string long_value(5000, 'v');

// A TXT template, an XML template and a CSV settings file of each kind for the eight devices.
void write_inputs(const fs::path& work) {
    write_bytes(work / "template.txt", "# Fault test\nP35 = 1000\nP2 = " + long_value + "\n");
    write_bytes(work / "template.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vn_provision version=\"1\">\n"
                "  <config version=\"2\">\n    <item name=\"account.name\">x</item>\n"
                "    <item name=\"long\">" +
                    long_value + "</item>\n  </config>\n</vn_provision>\n");
    std::string ver1 = "mac,P35\n";
    std::string ver2 = "mac,account.name\n";
    for (std::size_t i = 0; i < macs.size(); ++i) {
        ver1 += macs[i] + "," + std::to_string(2001 + i) + "\n";
        ver2 += macs[i] + ",Desk " + std::to_string(i + 1) + "\n";
    }
    write_bytes(work / "ver1.csv", ver1);
    write_bytes(work / "ver2.csv", ver2);
}

OutputOptions output_options(const fs::path& out, bool encrypt) {
    OutputOptions output;
    output.output_folder = path_to_utf8(out);
    output.encrypt = encrypt;
    if (encrypt) output.password = password;
    return output;
}

// The three generators, each writing the eight devices from the inputs in `work`.
struct Generator {
    const char* name;
    std::function<Outcome(const fs::path& work, const fs::path& out, bool encrypt, Reporter&)> run;
};

const Generator generators[] = {
    {"Ver 1 from a CSV settings file",
     [](const fs::path& work, const fs::path& out, bool encrypt, Reporter& reporter) {
         Ver1CsvJob job;
         job.template_path = path_to_utf8(work / "template.txt");
         job.csv_path = path_to_utf8(work / "ver1.csv");
         job.output = output_options(out, encrypt);
         return run_ver1_csv(job, reporter);
     }},
    {"Ver 1 from manual settings",
     [](const fs::path& work, const fs::path& out, bool encrypt, Reporter& reporter) {
         Ver1ManualJob job;
         job.template_path = path_to_utf8(work / "template.txt");
         job.starting_address = macs.front();
         job.units = std::to_string(macs.size());
         job.starting_sip_id = "2001";
         job.output = output_options(out, encrypt);
         return run_ver1_manual(job, reporter);
     }},
    {"Ver 2",
     [](const fs::path& work, const fs::path& out, bool encrypt, Reporter& reporter) {
         Ver2Job job;
         job.template_path = path_to_utf8(work / "template.xml");
         job.csv_path = path_to_utf8(work / "ver2.csv");
         job.output = output_options(out, encrypt);
         return run_ver2(job, reporter);
     }},
};

// The failure's text, as the front ends show it, or empty text when the run did not throw.
std::string failure_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return {};
}

std::string decrypted(const fs::path& copy) {
    std::string plain;
    decrypt_file(
        copy, [&](std::string_view piece) { plain += piece; }, password);
    return plain;
}

std::string cannot_write(const fs::path& file, const std::string& reason) {
    return "cannot write " + quoted(file) + ": " + reason;
}

// --- a disk that fills up part way ---------------------------------------------------------

// What a file that was not written anew must be: its older version untouched, or nothing.
void expect_as_before(const fs::path& file, bool had_old, const std::string& old) {
    if (had_old) {
        EXPECT_EQ(read_bytes(file), old) << file;
    } else {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
}

// Each device file and copy takes two memory pages, an older file one. With 16 pages and
// older files of the last three devices the disk fills while the third copy is written; with
// 19 pages and older files of every device, while the second device file replaces its older
// version.
struct Disk {
    const char* name;
    long pages;
    std::size_t first_old;  // devices from here on have files from an earlier run
    const char* fails_on;   // the file that does not fit: "copy" or "device file"
};
const Disk disks[] = {
    {"full while a new file is written", 16, 5, "copy"},
    {"full while an older file is replaced", 19, 0, "device file"},
};

TEST(FullDisk, EarlierDevicesStayCompleteAndNothingIsHalfWritten) {
    const std::string old_file = "old device file\n";
    const std::string old_copy = "old encrypted copy";

    TempDir work;
    write_inputs(work.path());
    for (const Generator& generator : generators) {
        // The device files as they must be, written where there is room.
        TempDir reference;
        RecordingReporter reference_reporter;
        ASSERT_EQ(generator.run(work.path(), reference.path(), false, reference_reporter),
                  Outcome::completed);
        const std::vector<std::string> names = list_folder(reference.path());
        ASSERT_EQ(names.size(), macs.size());

        for (const Disk& setup : disks) {
            SCOPED_TRACE(std::string(generator.name) + ", disk " + setup.name);
            TempDir holder;
            const fs::path disk = holder / "disk";
            fs::create_directory(disk);
            const ScopedMount mount = ScopedMount::tmpfs(disk, setup.pages);
            if (!mount.ok()) GTEST_SKIP() << mount.reason();
            fs::create_directory(disk / "encrypted");
            for (std::size_t i = setup.first_old; i < names.size(); ++i) {
                write_bytes(disk / names[i], old_file);
                write_bytes(disk / "encrypted" / names[i], old_copy);
            }

            RecordingReporter reporter;
            const std::string failure =
                failure_of([&] { generator.run(work.path(), disk, true, reporter); });
            ASSERT_FALSE(failure.empty()) << "every device fitted: the tmpfs is too large";

            // Device by device: new and complete up to the file that did not fit, then each
            // file exactly as before the run (nothing at all where there was none).
            std::optional<fs::path> failed_file;
            std::size_t complete = 0;
            for (std::size_t i = 0; i < names.size(); ++i) {
                SCOPED_TRACE(names[i]);
                const fs::path file = disk / names[i];
                const fs::path copy = disk / "encrypted" / names[i];
                const std::string expected = read_bytes(reference / names[i]);
                const bool had_old = i >= setup.first_old;
                const bool file_new = fs::exists(file) && read_bytes(file) == expected;
                const bool copy_new =
                    fs::exists(copy) && !(had_old && read_bytes(copy) == old_copy);
                if (copy_new) {
                    EXPECT_EQ(decrypted(copy), expected);
                }
                if (!file_new) expect_as_before(file, had_old, old_file);
                if (!copy_new) expect_as_before(copy, had_old, old_copy);
                if (failed_file) {
                    EXPECT_FALSE(file_new || copy_new) << "written after the disk was full";
                } else if (file_new && copy_new) {
                    ++complete;
                } else {
                    EXPECT_FALSE(copy_new) << "a copy without its device file";
                    failed_file = file_new ? copy : file;
                }
            }
            ASSERT_TRUE(failed_file.has_value());
            EXPECT_EQ(failed_file->parent_path() == disk ? "device file" : "copy",
                      std::string(setup.fails_on));
            EXPECT_GE(complete, 1u) << "the disk was full before the first device";
            EXPECT_EQ(reporter.written.size(), complete);
            EXPECT_EQ(failure, cannot_write(*failed_file, "No space left on device"));

            // No temporary file is left behind: only device files and the copy folder.
            const std::set<std::string> device_names(names.begin(), names.end());
            for (const std::string& name : list_folder(disk))
                EXPECT_TRUE(name == "encrypted" || device_names.count(name)) << name;
            for (const std::string& name : list_folder(disk / "encrypted"))
                EXPECT_TRUE(device_names.count(name)) << name;
        }
    }
}

// --- the output folder changes between two devices -----------------------------------------

// Does something to the output folder once the first device (file and copy) is complete.
class AfterFirstDevice : public RecordingReporter {
public:
    explicit AfterFirstDevice(std::function<void()> act) : act_(std::move(act)) {}
    void device_written(const DeviceWritten& device) override {
        RecordingReporter::device_written(device);
        if (written.size() == 1) act_();
    }

private:
    std::function<void()> act_;
};

struct Fault {
    const char* name;
    // Changes the folder; returns the reason the second device's file cannot be written.
    std::function<std::string(const fs::path& out, std::optional<ScopedMount>& mount)> act;
    // What is where the folder was afterwards: the first device's files, nothing, or the file
    // that replaced the folder, unchanged.
    enum { first_device, nothing, the_file } left;
};
const Fault faults[] = {
    {"made read-only",
     [](const fs::path& out, std::optional<ScopedMount>& mount) {
         // Root writes into any folder whatever its permissions: a read-only mount of the
         // folder over itself stops root too.
         if (test::permissions_ignored()) {
             mount.emplace(ScopedMount::read_only(out));
             return mount->ok() ? "Read-only file system" : "(" + mount->reason() + ")";
         }
         fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
         return std::string("Permission denied");
     },
     Fault::first_device},
    {"removed",
     [](const fs::path& out, std::optional<ScopedMount>&) {
         fs::remove_all(out);
         return "the folder " + quoted(out) + " does not exist";
     },
     Fault::nothing},
    {"replaced by a file",
     [](const fs::path& out, std::optional<ScopedMount>&) {
         fs::remove_all(out);
         write_bytes(out, "a file where the folder was\n");
         return quoted(out) + " is not a folder";
     },
     Fault::the_file},
};

TEST(OutputFolderFault, BetweenTwoDevicesTheRunStopsWithTheFirstComplete) {
    if (test::permissions_ignored()) {
        TempDir probe;
        const ScopedMount mount = ScopedMount::read_only(probe.path());
        if (!mount.ok())
            GTEST_SKIP() << "a read-only folder for root needs a mount: " << mount.reason();
    }
    TempDir work;
    write_inputs(work.path());
    for (const Generator& generator : generators) {
        TempDir reference;
        RecordingReporter reference_reporter;
        ASSERT_EQ(generator.run(work.path(), reference.path(), false, reference_reporter),
                  Outcome::completed);
        const std::vector<std::string> names = list_folder(reference.path());
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(generator.name) + ", output folder " + fault.name);
            // Windows lets a folder's read-only attribute stop no one writing into it.
            if (test::on_windows && fault.left == Fault::first_device) continue;
            TempDir holder;
            const fs::path out = holder / "out";
            fs::create_directory(out);
            std::optional<ScopedMount> mount;
            std::string reason;
            AfterFirstDevice reporter([&] { reason = fault.act(out, mount); });
            const std::string failure =
                failure_of([&] { generator.run(work.path(), out, true, reporter); });

            EXPECT_EQ(failure, cannot_write(out / names[1], reason));
            EXPECT_EQ(reporter.written, std::vector<std::string>{names[0]});
            if (fault.left == Fault::first_device) {
                EXPECT_EQ(list_folder(out), (std::vector<std::string>{names[0], "encrypted"}));
                EXPECT_EQ(list_folder(out / "encrypted"), std::vector<std::string>{names[0]});
                EXPECT_EQ(read_bytes(out / names[0]), read_bytes(reference / names[0]));
                EXPECT_EQ(decrypted(out / "encrypted" / names[0]),
                          read_bytes(reference / names[0]));
            } else if (fault.left == Fault::nothing) {
                EXPECT_FALSE(fs::exists(out)) << "the run made the folder again";
            } else {
                ASSERT_TRUE(fs::is_regular_file(out));
                EXPECT_EQ(read_bytes(out), "a file where the folder was\n");
            }
        }
    }
}

// The run reads the next row while the device before it is written: when that device cannot
// be written, its failure is what the user hears, as if the row had never been read, whatever
// the row holds.
TEST(OutputFolderFault, AFailureWritingADeviceComesBeforeTheNextRowsProblem) {
    TempDir work;
    write_inputs(work.path());
    struct Case {
        const char* name;
        bool ver2;
        const char* third_row;  // after two good rows
    };
    const Case cases[] = {
        {"a repeated MAC, Ver 1", false, "0A1B2C000001,2003\n"},
        {"a value XML cannot hold, Ver 2", true, "0A1B2C000003,a\x01z\n"},
        {"text that is not UTF-8, Ver 2", true, "0A1B2C000003,\xff\n"},
        {"a quote that never closes, Ver 1", false, "0A1B2C000003,\"2003\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path csv = work / "bad.csv";
        write_bytes(csv, std::string(c.ver2 ? "mac,account.name\n" : "mac,P35\n") +
                             "0A1B2C000001,1\n0A1B2C000002,2\n" + c.third_row);
        TempDir holder;
        const fs::path out = holder / "out";
        fs::create_directory(out);
        AfterFirstDevice reporter([&] { fs::remove_all(out); });
        const std::string failure = failure_of([&] {
            if (c.ver2)
                run_ver2({path_to_utf8(work / "template.xml"), path_to_utf8(csv),
                          output_options(out, true)},
                         reporter);
            else
                run_ver1_csv({path_to_utf8(work / "template.txt"), path_to_utf8(csv),
                              output_options(out, true)},
                             reporter);
        });
        EXPECT_EQ(failure, cannot_write(out / "cfg0a1b2c000002.xml",
                                        "the folder " + quoted(out) + " does not exist"));
        EXPECT_EQ(reporter.written, std::vector<std::string>{"cfg0a1b2c000001.xml"});
        EXPECT_TRUE(reporter.problems.empty()) << reporter.problems.front().text;
        EXPECT_FALSE(fs::exists(out));
    }
}

// --- templates and CSV settings files that cannot serve -------------------------------------

// Which input file of which run is the bad one.
enum class Role { txt_template, ver1_csv, xml_template, ver2_csv };

// What the user is told, in order: "failure: ..." for an unexpected failure (the window shows
// it on the status line and on standard output), the reports and status-line errors of a
// stopped run, or "completed".
struct Told {
    std::string text;
    std::vector<std::string> written;
};

Told run_with(Role role, const fs::path& bad, const fs::path& work, const fs::path& out) {
    RecordingReporter reporter;
    Outcome outcome = Outcome::stopped;
    const OutputOptions output = output_options(out, false);
    const std::string failure = failure_of([&] {
        if (role == Role::txt_template || role == Role::ver1_csv) {
            Ver1CsvJob job;
            job.template_path =
                path_to_utf8(role == Role::txt_template ? bad : work / "template.txt");
            job.csv_path = path_to_utf8(role == Role::ver1_csv ? bad : work / "ver1.csv");
            job.output = output;
            outcome = run_ver1_csv(job, reporter);
        } else {
            Ver2Job job;
            job.template_path =
                path_to_utf8(role == Role::xml_template ? bad : work / "template.xml");
            job.csv_path = path_to_utf8(role == Role::ver2_csv ? bad : work / "ver2.csv");
            job.output = output;
            outcome = run_ver2(job, reporter);
        }
    });
    Told told;
    told.written = list_folder(out);
    if (!failure.empty()) {
        told.text = "failure: " + failure;
        return told;
    }
    for (const std::string& event : reporter.events)
        if (event != "clear") told.text += event + "\n";
    if (outcome == Outcome::completed) told.text += "completed";
    return told;
}

// The expected text with {file} standing for the bad file's quoted path.
std::string with_file(std::string text, const fs::path& file) {
    return std::regex_replace(text, std::regex("\\{file\\}"), quoted(file));
}

const std::string xml_read_report =
    "report: Error: XML Template Validation Failed\nError reading XML template file:\n\n";
const std::string xml_failed =
    "error: XML template validation failed. Please check the error message above.\n";

struct BadFileCase {
    const char* name;
    Role role;
    const char* test;  // the test that tries it: IsAFolder, IsEmpty, CannotBeRead, ...
    std::string told;  // with {file}
    std::vector<std::string> written;
};

const std::vector<std::string> nothing;
const std::vector<std::string> first_device = {"cfg0a1b2c000001.xml"};

const BadFileCase bad_file_cases[] = {
    {"TXT template is a folder", Role::txt_template, "IsAFolder",
     "failure: cannot read {file}: it is a folder", nothing},
    {"TXT template is empty", Role::txt_template, "IsEmpty", "completed", {}},
    {"TXT template cannot be read", Role::txt_template, "CannotBeRead",
     "failure: cannot read {file}: Input/output error", nothing},
    {"TXT template without read permission", Role::txt_template, "HasNoReadPermission",
     "failure: cannot open {file}: Permission denied", nothing},
    {"CSV settings file of a Ver 1 run is a folder", Role::ver1_csv, "IsAFolder",
     "failure: cannot open {file}: it is a folder", nothing},
    {"CSV settings file of a Ver 1 run is empty", Role::ver1_csv, "IsEmpty", "completed", nothing},
    {"CSV settings file of a Ver 1 run cannot be read", Role::ver1_csv, "CannotBeRead",
     "failure: cannot read {file}: Input/output error", nothing},
    {"CSV settings file of a Ver 1 run without read permission", Role::ver1_csv,
     "HasNoReadPermission", "failure: cannot open {file}: Permission denied", nothing},
    {"XML template is a folder", Role::xml_template, "IsAFolder",
     xml_read_report + "cannot read {file}: it is a folder\n" + xml_failed, nothing},
    {"XML template is empty", Role::xml_template, "IsEmpty",
     "report: Error: XML Template Validation Failed\nXML format error in template file:\n\n"
     "line 1, column 1: Document is empty\n\nPlease check if the XML file is well-formed.\n" +
         xml_failed,
     nothing},
    {"XML template cannot be read", Role::xml_template, "CannotBeRead",
     xml_read_report + "cannot read {file}: Input/output error\n" + xml_failed, nothing},
    {"XML template without read permission", Role::xml_template, "HasNoReadPermission",
     xml_read_report + "cannot open {file}: Permission denied\n" + xml_failed, nothing},
    {"CSV settings file of a Ver 2 run is a folder", Role::ver2_csv, "IsAFolder",
     "failure: cannot open {file}: it is a folder", nothing},
    {"CSV settings file of a Ver 2 run is empty", Role::ver2_csv, "IsEmpty", "completed", nothing},
    {"CSV settings file of a Ver 2 run cannot be read", Role::ver2_csv, "CannotBeRead",
     "failure: cannot read {file}: Input/output error", nothing},
    {"CSV settings file of a Ver 2 run without read permission", Role::ver2_csv,
     "HasNoReadPermission", "failure: cannot open {file}: Permission denied", nothing},
};

// Runs every case of the current test; `bad_file` makes the bad file in `work`.
void run_bad_file_cases(const std::function<fs::path(const fs::path& work)>& bad_file) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    TempDir work;
    write_inputs(work.path());
    for (const BadFileCase& c : bad_file_cases) {
        if (c.test != test) continue;
        SCOPED_TRACE(c.name);
        TempDir out;
        const fs::path bad = bad_file(work.path());
        const Told told = run_with(c.role, bad, work.path(), out.path());
        EXPECT_EQ(told.text, with_file(c.told, bad));
        if (c.role == Role::txt_template && test == "IsEmpty") {
            // An empty template has no settings: each device file holds the CSV's columns.
            ASSERT_EQ(told.written.size(), macs.size());
            EXPECT_EQ(read_bytes(out / told.written[0]),
                      with_line_endings("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                        "<!-- Vantrel XML Provisioning Configuration -->\n"
                                        "<vn_provision version=\"1\">\n<mac>0A1B2C000001</mac>\n"
                                        "  <config version=\"1\">\n    <P35>2001</P35>\n\n"
                                        "  </config>\n</vn_provision>\n",
                                        platform_line_ending));
        } else {
            EXPECT_EQ(told.written, c.written);
        }
    }
}

TEST(BadInputFile, IsAFolder) {
    run_bad_file_cases([](const fs::path& work) {
        fs::create_directories(work / "folder");
        return work / "folder";
    });
}

TEST(BadInputFile, IsEmpty) {
    run_bad_file_cases([](const fs::path& work) {
        write_bytes(work / "empty", "");
        return work / "empty";
    });
}

TEST(BadInputFile, CannotBeRead) {
    // The kernel refuses to read this file from its start: a read error on every machine.
    const fs::path unreadable = "/proc/self/mem";
    if (test::on_windows) GTEST_SKIP() << "/proc/self/mem is Linux's own";
    if (!fs::exists(unreadable)) GTEST_SKIP() << "no /proc/self/mem on this system";
    run_bad_file_cases([&](const fs::path&) { return unreadable; });
}

TEST(BadInputFile, HasNoReadPermission) {
    if (test::permissions_ignored()) GTEST_SKIP() << "root reads files whatever their permissions";
    if (test::on_windows) GTEST_SKIP() << "Windows has no permission to read to take away";
    run_bad_file_cases([](const fs::path& work) {
        write_bytes(work / "locked", "mac\n0a1b2c000001\n");
        fs::permissions(work / "locked", fs::perms::none);
        return work / "locked";
    });
}

// CSV settings files as a spreadsheet program saves one sheet (tests/fixtures/spreadsheet):
// each gives the device files of the plain UTF-8 export with commas, or says how to save it so.
struct ExportCase {
    const char* name;
    const char* file;
    bool readable;  // false: not UTF-8
};

const ExportCase export_cases[] = {
    {"UTF-8 with a byte-order mark and CR LF", "utf8_bom_crlf.csv", true},
    {"UTF-8 with every text cell quoted", "utf8_quoted.csv", true},
    {"semicolons, quoted only where needed", "semicolon.csv", true},
    {"semicolons, every text cell quoted", "semicolon_quoted.csv", true},
    {"Windows code page 1252", "cp1252.csv", false},
};

// The device files a run writes from one CSV settings file: name and bytes of each; the
// problem that stopped the run, if one did.
std::vector<std::pair<std::string, std::string>> devices_from(
    bool ver1, const fs::path& csv, std::optional<Finding>* stopped_by = nullptr) {
    TempDir out;
    RecordingReporter reporter;
    const std::string examples = VN_EXAMPLES;
    OutputOptions output;
    output.output_folder = out.str();
    const Outcome outcome =
        ver1 ? run_ver1_csv({examples + "/template_ver1.txt", csv.string(), output}, reporter)
             : run_ver2({examples + "/template_ver2.xml", csv.string(), output}, reporter);
    EXPECT_EQ(outcome, stopped_by ? Outcome::stopped : Outcome::completed);
    if (stopped_by && !reporter.problems.empty()) *stopped_by = reporter.problems.back();
    std::vector<std::pair<std::string, std::string>> devices;
    for (const std::string& name : list_folder(out.path()))
        devices.emplace_back(name, read_bytes(out / name));
    return devices;
}

TEST(SpreadsheetExport, EachGivesTheDeviceFilesOfThePlainExportOrSaysHowToSaveIt) {
    // As messages show it: with the separators of the system.
    const fs::path sheets = (fs::path(VN_FIXTURES) / "spreadsheet").make_preferred();
    for (const bool ver1 : {true, false}) {
        const auto plain = devices_from(ver1, sheets / "utf8.csv");
        // The sheet's MACs as written: with colons, with a space after it, with hyphens.
        ASSERT_EQ(plain.size(), 3u);
        EXPECT_EQ(plain[0].first, "cfg001a2b3c4d01.xml");
        EXPECT_EQ(plain[1].first, "cfg0a1b2c000002.xml");
        EXPECT_EQ(plain[2].first, "cfg0a1b2c000003.xml");
        for (const ExportCase& c : export_cases) {
            SCOPED_TRACE(std::string(ver1 ? "ver1, " : "ver2, ") + c.name);
            if (c.readable) {
                EXPECT_EQ(devices_from(ver1, sheets / c.file), plain);
                continue;
            }
            // Read but not acceptable: the run stops with what to do, before any file.
            std::optional<Finding> problem;
            EXPECT_TRUE(devices_from(ver1, sheets / c.file, &problem).empty());
            ASSERT_TRUE(problem);
            EXPECT_EQ(problem->rule, Rule::csv_not_utf8);
            EXPECT_EQ(problem->text, "the CSV settings file " + quoted(sheets / c.file) +
                                         " is not valid UTF-8 (line 2); save it as \"CSV UTF-8\" "
                                         "(the plain \"CSV\" of spreadsheet programs on Windows "
                                         "is written in the Windows code page)");
        }
    }
}

// docs/bad-input.md has one row for each case of these tests, and no other rows for them.
TEST(BadInputDoc, HasARowForEveryCase) {
    std::vector<std::string> cases;
    for (const Disk& disk : disks)
        cases.push_back("FullDisk.EarlierDevicesStayCompleteAndNothingIsHalfWritten: " +
                        std::string(disk.name));
    for (const Fault& fault : faults)
        cases.push_back("OutputFolderFault.BetweenTwoDevicesTheRunStopsWithTheFirstComplete: " +
                        std::string(fault.name));
    for (const BadFileCase& c : bad_file_cases)
        cases.push_back("BadInputFile." + std::string(c.test) + ": " + c.name);
    for (const ExportCase& c : export_cases)
        cases.push_back(
            "SpreadsheetExport.EachGivesTheDeviceFilesOfThePlainExportOrSaysHowToSaveIt: " +
            std::string(c.name));
    std::sort(cases.begin(), cases.end());
    EXPECT_EQ(test::documented_cases(
                  {"FullDisk", "OutputFolderFault", "BadInputFile", "SpreadsheetExport"}),
              cases);
}

}  // namespace
}  // namespace vn
