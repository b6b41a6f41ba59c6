// Tests of vnxml ver1, with ver2 beside it: the very files the engine writes for the same inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/generate.h"
#include "engine/report.h"
#include "test_util.h"
#include "vnxml_fixture.h"

namespace vn {
namespace {

using test::examples;
using test::folder_contents;
using test::Launch;
using test::read_bytes;
using test::RecordingReporter;
using test::Result;
using test::run_vnxml;
using test::TempDir;
using test::VnxmlTest;
using test::write_bytes;

TEST_F(VnxmlTest, WritesTheSameFilesAsTheEngine) {
    write_bytes(dir / "macs.txt", "0a1b2c0000a1\r\n  0A1B2C0000B2\n0a1b2c0000c3");
    using Run = std::function<Outcome(const OutputOptions&, Reporter&)>;
    struct Case {
        const char* name;
        Run engine;
        std::vector<std::string> args;  // without --output
        std::string input;
    } cases[] = {
        {"Ver 1 from a CSV settings file",
         [](const OutputOptions& output, Reporter& reporter) {
             Ver1CsvJob job;
             job.template_path = examples + "/template_ver1.txt";
             job.csv_path = examples + "/settings_ver1.csv";
             job.output = output;
             return run_ver1_csv(job, reporter);
         },
         {"ver1", "--template", examples + "/template_ver1.txt", "--csv",
          examples + "/settings_ver1.csv"},
         ""},
        {"Ver 1 sequential MACs by 2 with counting IDs and a header",
         [](const OutputOptions& output, Reporter& reporter) {
             Ver1ManualJob job;
             job.template_path = examples + "/template_ver1.txt";
             job.starting_address = "0A1B2C0000FE";
             job.units = "4";
             job.step_by_2 = true;
             job.sip_id_prefix = "ext&";
             job.starting_sip_id = "0998";
             job.starting_auth_id = "5";
             job.output = output;
             job.output.header = "Head office";
             return run_ver1_manual(job, reporter);
         },
         {"ver1", "--template", examples + "/template_ver1.txt", "--start-mac", "0A1B2C0000FE",
          "--units", "4", "--step", "2", "--sip-id-prefix", "ext&", "--start-sip-id", "0998",
          "--start-auth-id", "5", "--header", "Head office"},
         ""},
        {"Ver 1 MAC list from a file, empty header",
         [this](const OutputOptions& output, Reporter& reporter) {
             Ver1ManualJob job;
             job.template_path = examples + "/template_ver1.txt";
             job.sequential = false;
             job.mac_list = read_bytes(dir / "macs.txt");
             job.auth_id_prefix = "a";
             job.starting_auth_id = "7";
             job.output = output;
             job.output.header = "";
             return run_ver1_manual(job, reporter);
         },
         {"ver1", "--template", examples + "/template_ver1.txt", "--mac-list", path("macs.txt"),
          "--auth-id-prefix", "a", "--start-auth-id", "7", "--header", ""},
         ""},
        {"Ver 1 MAC list from standard input",
         [](const OutputOptions& output, Reporter& reporter) {
             Ver1ManualJob job;
             job.template_path = examples + "/template_ver1.txt";
             job.sequential = false;
             job.mac_list = "0a1b2c0000d4\n0a1b2c0000e5\n";
             job.output = output;
             return run_ver1_manual(job, reporter);
         },
         {"ver1", "--template", examples + "/template_ver1.txt", "--mac-list", "-"},
         "0a1b2c0000d4\n0a1b2c0000e5\n"},
        {"Ver 2",
         [](const OutputOptions& output, Reporter& reporter) {
             Ver2Job job;
             job.template_path = examples + "/template_ver2.xml";
             job.csv_path = examples + "/settings_ver2.csv";
             job.output = output;
             return run_ver2(job, reporter);
         },
         {"ver2", "--template", examples + "/template_ver2.xml", "--csv",
          examples + "/settings_ver2.csv"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir by_engine;
        TempDir by_program;
        OutputOptions output;
        output.output_folder = by_engine.str();
        output.header = "Vantrel XML Provisioning Configuration";  // the window's start value
        RecordingReporter reporter;
        ASSERT_EQ(c.engine(output, reporter), Outcome::completed);

        Launch launch{c.args, {}, c.input, {}, false};
        launch.args.insert(launch.args.end(), {"--output", by_program.str()});
        const Result result = run_vnxml(launch);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, std::to_string(reporter.written.size()) +
                                  " device files written to " + by_program.str() + "\n");
        const auto expected = folder_contents(by_engine.path());
        EXPECT_GE(expected.size(), 2u);
        EXPECT_EQ(folder_contents(by_program.path()), expected);
    }
}

}  // namespace
}  // namespace vn
