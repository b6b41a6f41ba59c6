// Test that docs/ARCHITECTURE.md's table of where a rule lives names every engine header.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vn {
namespace {

constexpr const char* table_title = "Where a rule lives in the engine";

// The headers (`name.h`) that the home cells of the table name, read from the doc as it is now.
std::set<std::string> headers_in_the_table() {
    std::ifstream in(VN_DOCS "/ARCHITECTURE.md");
    const std::regex quoted_header("`([A-Za-z0-9_]+\\.h)`");
    std::set<std::string> names;
    std::string line;
    bool after_title = false;
    bool in_table = false;
    while (std::getline(in, line)) {
        if (!after_title) {
            after_title = line.rfind(table_title, 0) == 0;
            continue;
        }
        line.erase(line.find_last_not_of(" \r") + 1);
        if (line.empty() || line.front() != '|') {
            if (in_table) break;  // the table has ended
            continue;
        }
        in_table = true;
        // The home is the last cell: between the last two bars.
        const std::size_t last_bar = line.size() - 1;
        const std::size_t home_start = line.rfind('|', last_bar - 1);
        const std::string home = line.substr(home_start + 1, last_bar - home_start - 1);
        for (std::sregex_iterator it(home.begin(), home.end(), quoted_header), end; it != end; ++it)
            names.insert((*it)[1].str());
    }
    return names;
}

// The headers in src/engine as the source tree holds them now, sorted.
std::vector<std::string> engine_headers() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(VN_ENGINE_SOURCES))
        if (entry.path().extension() == ".h") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A header added to the engine says in the doc which rule it is the home of.
TEST(ArchitectureDoc, EveryEngineHeaderHasARowWhereARuleLives) {
    const std::set<std::string> documented = headers_in_the_table();
    ASSERT_FALSE(documented.empty())
        << "docs/ARCHITECTURE.md has no table after \"" << table_title << "\"";
    const std::vector<std::string> headers = engine_headers();
    ASSERT_FALSE(headers.empty()) << "no header in " << VN_ENGINE_SOURCES;
    for (const std::string& header : headers) {
        EXPECT_TRUE(documented.count(header) != 0)
            << "src/engine/" << header << " has no row in the table \"" << table_title
            << "\" of docs/ARCHITECTURE.md";
    }
}

// A header renamed or removed takes its row along.
TEST(ArchitectureDoc, EveryHomeInTheTableIsAnEngineHeader) {
    const std::vector<std::string> headers = engine_headers();
    for (const std::string& documented : headers_in_the_table()) {
        EXPECT_TRUE(std::binary_search(headers.begin(), headers.end(), documented))
            << "docs/ARCHITECTURE.md names " << documented << ", which src/engine does not hold";
    }
}

}  // namespace
}  // namespace vn
