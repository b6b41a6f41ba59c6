// Tests of the files installed beside the programs: the man page in step with vnxml's help, and
// one version and release date in the programs, the man pages, the change log and the AppStream
// metadata.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/version.h"

namespace {

const std::string docs = VN_DOCS;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard output of vnxml with the given arguments; fails the test unless it exits with 0.
std::string vnxml(const std::string& arguments) {
    const std::string command = std::string("'") + VNXML_PROGRAM + "' " + arguments;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return "";
    }
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe.release()), 0) << command;
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What one help text lists: the flags and positionals of its "Options:" and "Positionals:"
// lists, the commands of its "Subcommands:" list, the environment variables it names and the
// exit statuses of its "Exit status" paragraphs.
struct HelpItems {
    std::vector<std::string> flags;
    std::vector<std::string> commands;
    std::set<std::string> variables;
    std::set<std::string> statuses;
};

HelpItems items_of(const std::string& help) {
    HelpItems items;
    std::string list;  // the list the line belongs to, "" outside one
    std::string paragraph;
    const auto end_paragraph = [&] {
        const auto exit_status = paragraph.find("Exit status");
        if (exit_status != std::string::npos) {
            const std::string rest = paragraph.substr(exit_status);
            const std::regex number(R"(\b\d+\b)");
            for (std::sregex_iterator it(rest.begin(), rest.end(), number), end; it != end; ++it)
                items.statuses.insert(it->str());
        }
        paragraph.clear();
    };
    for (const std::string& line : lines_of(help)) {
        if (line.empty()) {
            list.clear();
            end_paragraph();
            continue;
        }
        paragraph += line + " ";
        if (line[0] != ' ') {
            list =
                line == "Options:" || line == "Positionals:" || line == "Subcommands:" ? line : "";
            continue;
        }
        if (list.empty() || line.compare(0, 2, "  ") != 0) continue;
        // The name column ends where two spaces begin the description.
        const std::string names = line.substr(2, line.find("  ", 2) - 2);
        std::istringstream words(std::regex_replace(names, std::regex(","), " "));
        std::vector<std::string> tokens;
        for (std::string word; words >> word;) tokens.push_back(word);
        if (tokens.empty()) continue;
        if (list == "Subcommands:") {
            items.commands.push_back(tokens[0]);
        } else if (list == "Positionals:") {
            items.flags.push_back(tokens[0]);
        } else {
            // "--verify Needs: --encrypt" names two flags; values such as FILE are no flags
            for (const std::string& token : tokens)
                if (token.size() > 1 && token[0] == '-') items.flags.push_back(token);
        }
    }
    end_paragraph();
    const std::regex variable(R"(\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b)");
    for (std::sregex_iterator it(help.begin(), help.end(), variable), end; it != end; ++it)
        items.variables.insert(it->str());
    return items;
}

// The man page's sections (.SH and .SS headings) with their text as a reader sees it: font
// changes removed, escaped hyphens and quotes plain.
std::map<std::string, std::string> man_sections(const std::string& page) {
    std::map<std::string, std::string> sections;
    std::string current;
    for (std::string line : lines_of(page)) {
        line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        line = std::regex_replace(line, std::regex(R"(\\\(dq)"), "\"");
        if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0) {
            current = line.substr(4);
            current.erase(std::remove(current.begin(), current.end(), '"'), current.end());
            sections[current];
            continue;
        }
        sections[current] += line + "\n";
    }
    return sections;
}

// Whether the text holds the word, not as part of a longer name ("-o" is not in "--output").
bool has_word(const std::string& text, const std::string& word) {
    const auto part_of_name = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    };
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !part_of_name(text[at - 1]);
        const auto after = at + word.size();
        if (starts && (after == text.size() || !part_of_name(text[after]))) return true;
    }
    return false;
}

// Every command, flag, environment variable and exit status the help lists must be in the man
// page: the program's own flags under OPTIONS, each command's flags under "vnxml COMMAND",
// variables under ENVIRONMENT, statuses under EXIT STATUS. The failure lists each one missing.
TEST(ManPage, ListsEverythingTheHelpLists) {
    const std::map<std::string, std::string> sections = man_sections(read_file(docs + "/vnxml.1"));
    std::vector<std::string> missing;
    const auto require = [&](const std::string& section, const std::string& word,
                             const std::string& source) {
        const auto found = sections.find(section);
        if (found == sections.end() || !has_word(found->second, word))
            missing.push_back(word + " (listed by '" + source + "') in section \"" + section +
                              "\"");
    };

    const HelpItems program = items_of(vnxml("--help"));
    ASSERT_FALSE(program.commands.empty()) << "vnxml --help lists no commands";
    std::vector<HelpItems> helps = {program};
    for (const std::string& flag : program.flags) require("OPTIONS", flag, "vnxml --help");
    for (const std::string& command : program.commands) {
        const std::string source = "vnxml " + command + " --help";
        const std::string section = "vnxml " + command;
        if (!sections.count(section))
            missing.push_back("section \"" + section + "\" (command listed by 'vnxml --help')");
        helps.push_back(items_of(vnxml(command + " --help")));
        for (const std::string& flag : helps.back().flags) {
            // flags of the program itself (--help) are described once, under OPTIONS
            const bool programs_own =
                std::find(program.flags.begin(), program.flags.end(), flag) != program.flags.end();
            require(programs_own ? "OPTIONS" : section, flag, source);
        }
        for (const std::string& variable : helps.back().variables)
            require("ENVIRONMENT", variable, source);
        for (const std::string& status : helps.back().statuses)
            require("EXIT STATUS", status, source);
    }
    for (const std::string& variable : program.variables)
        require("ENVIRONMENT", variable, "vnxml --help");
    for (const std::string& status : program.statuses)
        require("EXIT STATUS", status, "vnxml --help");

    // the reading of the help itself works: these are in it today
    EXPECT_TRUE(program.variables.count("VNXML_PASSWORD"));
    EXPECT_TRUE(program.statuses.count("130"));
    EXPECT_GT(helps.size(), 1u);

    std::string report;
    for (const std::string& item : missing) report += "\n  " + item;
    EXPECT_TRUE(missing.empty()) << docs << "/vnxml.1 lacks:" << report;
}

TEST(ManPage, TheCheckSeesAFlagThatIsMissing) {
    const std::map<std::string, std::string> sections = man_sections(
        ".TH X 1\n.SH OPTIONS\n.BR \\-o \", \" \\-\\-output\n.SS \"vnxml "
        "ver1\"\n\\fB\\-\\-step\\fR\n");
    EXPECT_TRUE(has_word(sections.at("OPTIONS"), "--output"));
    EXPECT_TRUE(has_word(sections.at("OPTIONS"), "-o"));
    EXPECT_FALSE(has_word(sections.at("OPTIONS"), "--out"));
    EXPECT_FALSE(has_word(sections.at("OPTIONS"), "-"));
    EXPECT_TRUE(has_word(sections.at("vnxml ver1"), "--step"));
    EXPECT_FALSE(has_word(sections.at("vnxml ver1"), "--output"));

    const HelpItems items = items_of(
        "Usage: vnxml x [OPTIONS] COPY\n\nPositionals:\n  COPY FILE                   The copy\n\n"
        "Options:\n  -h,--help                   Print\n  --units N [1]               Number\n"
        "  --verify Needs: --encrypt   Decrypt\n\n"
        "Exit status: 0 done, 2 usage error,\nwith 130.\n\nFrom VNXML_PASSWORD.\n");
    EXPECT_EQ(items.flags, (std::vector<std::string>{"COPY", "-h", "--help", "--units", "--verify",
                                                     "--encrypt"}));
    EXPECT_EQ(items.statuses, (std::set<std::string>{"0", "2", "130"}));
    EXPECT_EQ(items.variables, (std::set<std::string>{"VNXML_PASSWORD"}));
}

TEST(InstalledFiles, CarryTheProgramsVersionAndReleaseDate) {
    const std::string version = vn::version::version;
    const std::string date = vn::version::release_date;
    EXPECT_EQ(vnxml("--version"), "vnxml " + version + " (" + date + ")\n");
    for (const char* page : {"vnxml.1", "vn_xml_generator.1"}) {
        SCOPED_TRACE(page);
        const std::string text = read_file(docs + "/" + page);
        const std::string title = text.substr(
            text.find("\n.TH "), text.find('\n', text.find("\n.TH ") + 1) - text.find("\n.TH "));
        EXPECT_NE(title.find(" " + date + " "), std::string::npos) << title;
        EXPECT_NE(title.find(" " + version + "\""), std::string::npos) << title;
    }
    // the Debian change log's newest entry
    const std::string changelog = read_file(VN_DIST "/changelog");
    EXPECT_EQ(changelog.substr(0, changelog.find(')') + 1), "vn-xml-generator (" + version + ")");
    const std::string metainfo = read_file(VN_DIST "/com.vantrel.xmlgenerator.metainfo.xml");
    // the newest release comes first
    const auto release = metainfo.find("<release ");
    ASSERT_NE(release, std::string::npos);
    EXPECT_EQ(metainfo.substr(release, metainfo.find('>', release) - release),
              "<release version=\"" + version + "\" date=\"" + date + "\"/");
}

}  // namespace
