#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "tools/tool_error.h"

// Rewriting a user's file in place: the work is done on a partial copy beside it, which
// then takes the original's permission bits and tags and is renamed over it, so the
// original changes in one step or not at all.
namespace quillon::tools {

inline constexpr std::string_view kHardLinkedText = "the file has more than one hard link";

// Fails with kHardLinkedText when the file at `path` (a link followed) has other hard
// links: a rewrite by rename would split them. A file that cannot be examined fails with
// the system's error.
std::expected<void, ToolError> refuse_hard_linked(const std::filesystem::path& path);

// Replaces the whole contents of the regular file at `path` (not followed when it is a
// link) with `bytes`; the edit step of a rewrite hands it its copy.
std::expected<void, std::string> replace_contents(const std::filesystem::path& path, std::string_view bytes);

// Rewrites the file at `path`: resolved to its canonical path (a symbolic link's target
// is rewritten and the link stays), refused when hard-linked, copied to a partial file
// beside it (create_partial_beside: never over anything already there), handed to `edit`
// as that copy, flushed, given the original's bits and tags and renamed over the
// original. The partial copy is removed after any failure; `edit`'s failure text is
// returned as it stands.
std::expected<void, std::string> rewrite_in_place(
    const std::filesystem::path& path,
    const std::function<std::expected<void, std::string>(const std::filesystem::path& copy)>& edit);

}  // namespace quillon::tools
