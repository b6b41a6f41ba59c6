// The program's version record and the maker's fixed web addresses.
#pragma once

namespace vn::version {
inline constexpr const char* version = "4.2";
inline constexpr const char* release_date = "2025-12-11";
}  // namespace vn::version

namespace vn::links {
inline constexpr const char* website = "https://www.vantrel.com";
inline constexpr const char* user_guide =
    "https://www.vantrel.com/support/xml-generator-user-guide";
inline constexpr const char* configuration_templates =
    "https://www.vantrel.com/support/configuration-templates";
}  // namespace vn::links
