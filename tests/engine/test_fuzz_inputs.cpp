// The fuzz targets' checks on their seeds and on every input a fuzzer once found, so a fault
// that fuzzing found stays fixed in the normal suite (and under the sanitizers in its build).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../fuzz/checks.h"
#include "bad_input_doc.h"
#include "test_util.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

struct Target {
    const char* name;
    const char* extension;  // of the examples it also checks
    std::function<std::string(std::string_view)> check;
};

const Target targets[] = {
    {"csv_settings", ".csv", fuzz::check_csv},
    {"txt_template", ".txt", fuzz::check_txt},
    {"ver2", ".xml", fuzz::check_ver2},
};

// The examples, the committed seeds and the inputs that once broke something, of one target.
std::vector<fs::path> inputs_of(const Target& target) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(VN_EXAMPLES))
        if (entry.path().extension() == target.extension) files.push_back(entry.path());
    const fs::path repository = fs::path(VN_FIXTURES) / ".." / "..";
    for (const fs::path& folder : {repository / "fuzz" / "corpus" / target.name,
                                   fs::path(VN_FIXTURES) / "fuzz" / target.name}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

TEST(FuzzInputs, EveryKeptInputPassesItsTargetsChecks) {
    for (const Target& target : targets) {
        const std::vector<fs::path> files = inputs_of(target);
        EXPECT_FALSE(files.empty()) << "no seeds for " << target.name;
        for (const fs::path& file : files) {
            SCOPED_TRACE(std::string(target.name) + ": " + file.filename().string());
            EXPECT_EQ(target.check(test::read_bytes(file)), "");
        }
    }
}

// docs/bad-input.md has a row for each target and for each input a fuzzer found.
TEST(FuzzInputs, EachTargetAndFindingHasARowInTheBadInputTable) {
    std::vector<std::string> cases;
    const std::string test = "FuzzInputs.EveryKeptInputPassesItsTargetsChecks: ";
    for (const Target& target : targets) {
        cases.push_back(test + target.name);
        const fs::path findings = fs::path(VN_FIXTURES) / "fuzz" / target.name;
        if (!fs::is_directory(findings)) continue;
        for (const auto& entry : fs::directory_iterator(findings))
            cases.push_back(test + target.name + "/" + entry.path().filename().string());
    }
    std::sort(cases.begin(), cases.end());
    EXPECT_EQ(test::documented_cases({"FuzzInputs"}), cases);
}

}  // namespace
}  // namespace vn
