// The cases that docs/bad-input.md lists, so the tests can check that it and they agree.
#pragma once

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace vn::test {

// "Suite.Test: case" (or "Suite.Test") of every table row whose first cell names a test in
// backticks, for the tests of the given suites, sorted; repeats stay, so they show.
inline std::vector<std::string> documented_cases(const std::vector<std::string>& suites) {
    std::ifstream in(VN_FIXTURES "/../../docs/bad-input.md");
    const std::regex row(R"(^\| `([A-Za-z0-9]+)\.([A-Za-z0-9]+)`(?:: ([^|]*[^| ]))? +\|)");
    std::vector<std::string> cases;
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, match, row)) continue;
        if (std::find(suites.begin(), suites.end(), match[1].str()) == suites.end()) continue;
        std::string name = match[1].str() + "." + match[2].str();
        if (match[3].matched) name += ": " + match[3].str();
        cases.push_back(name);
    }
    std::sort(cases.begin(), cases.end());
    return cases;
}

}  // namespace vn::test
