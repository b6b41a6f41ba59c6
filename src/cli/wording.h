// The command line's wording of the rules whose window messages name the window's fields.
#pragma once

#include <string>

#include "engine/rules.h"

namespace vn::cli {

// The message for a broken rule in terms of vnxml's flags (without "Error: ").
std::string cli_wording(const RuleBreach& breach);

}  // namespace vn::cli
