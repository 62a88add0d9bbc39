#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// How long names and paths are shortened for display.
namespace quillon::app::settings {

// `text` cut in the middle to at most `limit` characters (Unicode scalar values): the
// first ⌊(limit − 1) / 2⌋, "…", then the end. A text that fits comes back unchanged.
std::string middle_ellipsis(std::string_view text, std::size_t limit);

// A path as users see it: the home folder as "~", a path inside it as "~/rest", any other
// path as it is (bytes that are not UTF-8 shown as U+FFFD).
std::string tilde_path(const std::filesystem::path& path, const std::filesystem::path& home);

}  // namespace quillon::app::settings
