/*
 * Looks up user aliases by path, reading each stored key back into a path before comparing it.
 */
#include "app/settings/aliases.h"

#include <utility>

#include "app/settings/state_file.h"
#include "core/path.h"

namespace quillon::app::settings {

bool alias_key_names(const std::string& key, const std::filesystem::path& path) {
    const std::optional<std::filesystem::path> named = path_from_state_text(key);
    // A key that cannot be read as a path matches nothing.
    return named && same_path(*named, path);
}

std::optional<std::string> alias_of(const std::map<std::string, std::string>& aliases,
                                    const std::filesystem::path& path) {
    // Walks the map instead of using find, because differently written keys can name the same
    // path; the first match in key order wins.
    for (const auto& [key, alias] : aliases)
        if (alias_key_names(key, path)) return alias;
    return std::nullopt;
}

std::string alias_or_default(const std::map<std::string, std::string>& aliases, const std::filesystem::path& path,
                             std::string_view fallback) {
    if (std::optional<std::string> alias = alias_of(aliases, path)) return std::move(*alias);
    return std::string(fallback);
}

}  // namespace quillon::app::settings
