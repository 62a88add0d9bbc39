#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// Whether two paths name the same place by their components: repeated "/", a trailing
// "/" and "." components are ignored, ".." is kept as it stands (no lexical folding,
// which would be wrong across symbolic links). Bytes are compared exactly.
bool same_path(std::string_view a, std::string_view b);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The components of `path` below `folder` joined by "/" ("" when both name the same
// place), when `path` is `folder` or lies inside it by the components compared as
// `same_path` compares them; nothing otherwise.
std::optional<std::string> path_below(std::string_view path, std::string_view folder);

// Whether `path` is `folder` or lies inside it, by `path_below`'s rule: whole components,
// so "/home/ab" is not inside "/home/a".
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// Whether `path` lies inside `folder` and is not `folder` itself, by `path_below`'s rule.
bool path_strictly_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// The last name of a path as its components read it: trailing "/" and "." components do
// not count. Empty when no component names anything (the root, "", "./").
std::string_view last_path_name(std::string_view path);

// A path as messages and logs show it: its bytes as UTF-8, each ill-formed part as U+FFFD.
std::string shown(const std::filesystem::path& path);

}  // namespace quillon
