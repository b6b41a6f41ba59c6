// Arguments the parser could not place: unknown commands and options, with the nearest known name.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vn::cli {

// The number of single-character edits (insert, delete, replace, or swap two neighbours)
// that turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The known names nearest to `typed` when they are near enough to be a typing error (at most
// one edit per three characters of the known name), else the known names that begin with
// `typed` (three characters or more); in the order of `known`, empty when none fits.
// Leading dashes are compared like any character, so pass names in one form.
std::vector<std::string> nearest_names(std::string_view typed,
                                       const std::vector<std::string>& known);

// After the parser refused the command line: one line per argument it could not place, an
// unknown command first ("unknown command chek; did you mean check?" and the commands), then
// unknown options with the nearest flag of their command, then bare arguments that follow no
// flag (by position only: a password typed there must not be shown). Nothing when every
// argument found its place, so the parser's own message applies.
std::optional<std::string> unplaced_arguments_message(const CLI::App& app, int argc, char** argv);

}  // namespace vn::cli
