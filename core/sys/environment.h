#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillon {

// The value of an environment variable as bytes; none when unset (an empty value is a value).
std::optional<std::string> env_value(const char* name);

// The user's home folder: `HOME` when set and not empty, else the user's entry in the
// password database; none when neither gives one.
std::optional<std::string> home_folder();

// The user's cache folder: `XDG_CACHE_HOME` when it names an absolute path, else ".cache"
// in `home`.
std::filesystem::path cache_folder_from(const std::filesystem::path& home,
                                        const std::optional<std::string>& xdg_cache_home);
// The same for this process; none without a home folder.
std::optional<std::filesystem::path> user_cache_folder();

}  // namespace quillon
