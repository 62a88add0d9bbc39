#pragma once

#include <optional>
#include <string>

namespace quillon {

// The value of an environment variable as bytes; none when unset (an empty value is a value).
std::optional<std::string> env_value(const char* name);

// The user's home folder: `HOME` when set and not empty, else the user's entry in the
// password database; none when neither gives one.
std::optional<std::string> home_folder();

}  // namespace quillon
