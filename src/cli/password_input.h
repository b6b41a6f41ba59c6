// Where the command line gets the password of the encrypted copies; never from an argument.
#pragma once

#include <optional>
#include <string>

namespace vn::cli {

// The environment variable that may hold the password.
inline constexpr const char* password_variable = "VNXML_PASSWORD";

// The password from the first source that is given: the first line of `password_file`
// (without its line end) when --password-file is given, else the environment variable, else asked
// at the terminal without echo (twice when `confirm`, so a typing error cannot lock the phones
// out). Throws UsageError when there is no source, CheckFailed when the two entries differ,
// Failure when the file cannot be read. The caller wipes the result.
std::string read_password(const std::optional<std::string>& password_file, bool confirm);

}  // namespace vn::cli
