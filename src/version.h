// The program's version record, shown in the About box.
#pragma once

namespace vn::version {
inline constexpr const char* version = "4.2";
inline constexpr const char* release_date = "2025-12-11";
}  // namespace vn::version
