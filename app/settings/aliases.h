#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The names the user gave places, drives and folders: the settings keep them by path, in
// the text form of the state files.
namespace quillon::app::settings {

// Whether the alias kept under `key` is that of `path`.
bool alias_key_names(const std::string& key, const std::filesystem::path& path);
// The alias of `path` in the map, its keys compared by components; none when it has none.
// A key is a path as text, or the "file://" address of a path that is not UTF-8.
std::optional<std::string> alias_of(const std::map<std::string, std::string>& aliases,
                                    const std::filesystem::path& path);
// The user's alias of `path`, else `fallback`.
std::string alias_or_default(const std::map<std::string, std::string>& aliases, const std::filesystem::path& path,
                             std::string_view fallback);

}  // namespace quillon::app::settings
