// Arguments the parser could not place: unknown commands and options, with the nearest known name.
#include "cli/arguments.h"

#include <algorithm>
#include <numeric>

namespace vn::cli {

namespace {

// "--output" of "--output=out"; the first letter of "-ofolder": what follows may be a value,
// and values are never repeated (one of them may be a password).
std::string option_name(const std::string& argument) {
    if (argument.rfind("--", 0) == 0) return argument.substr(0, argument.find('='));
    return argument.substr(0, 2);
}

bool looks_like_option(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

// Every name a command answers to: "--template", "-t", ... and "--help".
std::vector<std::string> option_names(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// "a", "a or b", "a, b or c".
std::string one_of(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

std::string unknown_command_line(const std::string& typed, const CLI::App& app) {
    std::vector<std::string> commands;
    for (const CLI::App* command : app.get_subcommands({})) commands.push_back(command->get_name());
    std::string text = "unknown command " + typed;
    if (const auto near = nearest_names(typed, commands); !near.empty())
        text += "; did you mean " + one_of(near) + "?";
    std::string list;
    for (const std::string& command : commands) list += (list.empty() ? "" : ", ") + command;
    return text + "\nThe commands: " + list;
}

std::string unknown_option_line(const std::string& argument, const CLI::App& command,
                                const CLI::App& app) {
    const std::string typed = option_name(argument);
    std::string text = "unknown option " + typed;
    if (const auto near = nearest_names(typed, option_names(command)); !near.empty())
        return text + "; did you mean " + one_of(near) + "?";
    // A flag of another command given to this one.
    std::vector<std::string> owners;
    for (const CLI::App* other : app.get_subcommands({})) {
        const auto names = option_names(*other);
        if (other != &command && std::find(names.begin(), names.end(), typed) != names.end())
            owners.push_back(other->get_name());
    }
    if (!owners.empty() && &command != &app)
        text += " for " + command.get_name() + "; it is a flag of " + one_of(owners);
    return text;
}

// Bare arguments are named by position, and by the flag before them when there is one.
std::string unexpected_argument_line(const std::string& argument, int argc, char** argv) {
    int position = 1;
    while (position < argc && argument != argv[position]) ++position;
    std::string text = "unexpected argument " + std::to_string(position);
    if (position > 1 && looks_like_option(argv[position - 1]))
        text += ", after " + option_name(argv[position - 1]);
    return text + " (not shown, in case it is a password); a flag takes its value as --flag VALUE";
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
    // Rows of the classic table, three kept for the swap of two neighbours.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    std::iota(previous.begin(), previous.end(), 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

std::vector<std::string> nearest_names(std::string_view typed,
                                       const std::vector<std::string>& known) {
    const auto letters = [](std::string_view name) {
        return name.size() - std::min(name.find_first_not_of('-'), name.size());
    };
    std::vector<std::string> nearest;
    std::size_t best = 0;
    for (const std::string& name : known) {
        const std::size_t distance = edit_distance(typed, name);
        if (distance == 0 || distance * 3 > letters(name)) continue;
        if (nearest.empty() || distance < best) {
            nearest.clear();
            best = distance;
        }
        if (distance == best) nearest.push_back(name);
    }
    if (!nearest.empty() || letters(typed) < 3) return nearest;
    for (const std::string& name : known)
        if (name.size() > typed.size() && name.compare(0, typed.size(), typed) == 0)
            nearest.push_back(name);
    return nearest;
}

std::optional<std::string> unplaced_arguments_message(const CLI::App& app, int argc, char** argv) {
    const CLI::App* given = nullptr;
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->parsed()) given = command;

    // A word where the command should be: whatever follows belongs to no known command.
    if (!given)
        for (const std::string& argument : app.remaining(false))
            if (!looks_like_option(argument)) return unknown_command_line(argument, app);

    std::vector<std::string> lines;
    std::vector<std::string> bare;
    const auto collect = [&](const CLI::App& command) {
        for (const std::string& argument : command.remaining(false)) {
            if (looks_like_option(argument))
                lines.push_back(unknown_option_line(argument, command, app));
            else
                bare.push_back(argument);
        }
    };
    collect(app);
    if (given) collect(*given);
    // The value after an unknown option is no surprise of its own.
    if (lines.empty())
        for (const std::string& argument : bare)
            lines.push_back(unexpected_argument_line(argument, argc, argv));
    if (lines.empty()) return std::nullopt;
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace vn::cli
