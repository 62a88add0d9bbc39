/*
 * Looks up environment variables and works out the user's home and cache folders from them, with
 * the password database as the second source for the home.
 */
#include "core/sys/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quillon {

// Copies the value, since a later setenv may overwrite what getenv points at.
std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> home_folder() {
    if (auto home = env_value("HOME"); home && !home->empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry makes getpwuid_r return 0 and leave `found` null, so both are
    // tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        !*found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

std::filesystem::path cache_folder_from(const std::filesystem::path& home,
                                        const std::optional<std::string>& xdg_cache_home) {
    // A relative value such as "tmp/cache" is passed over: with home /home/u the answer is
    // /home/u/.cache.
    if (xdg_cache_home && !xdg_cache_home->empty() && std::filesystem::path(*xdg_cache_home).is_absolute())
        return *xdg_cache_home;
    return home / ".cache";
}

std::optional<std::filesystem::path> user_cache_folder() {
    const auto home = home_folder();
    if (!home) return std::nullopt;
    return cache_folder_from(*home, env_value("XDG_CACHE_HOME"));
}

}  // namespace quillon
