// The command line's words for the findings whose window words name the window's fields.
#pragma once

#include <string>

#include "engine/finding.h"

namespace vn::cli {

// The message of a problem in terms of vnxml's flags (without "Error: "): the window's words
// for every rule that names nothing of the window, the follow-up line for a problem shown as a
// report (the report itself is printed before it).
std::string cli_wording(const Finding& finding);

}  // namespace vn::cli
