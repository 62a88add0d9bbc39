#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "core/sys/system_error.h"

// An item's tags live in one user extended attribute of the item itself (of a link,
// the link's own), so they travel with it.
namespace quillon::fs {

// The attribute: tag names joined with ",", UTF-8, no terminating NUL.
inline constexpr std::string_view kTagsAttribute = "user.xdg.tags";

// An error that means the file system or the platform holds no extended attributes
// (kind Unsupported, or EOPNOTSUPP) becomes kind Unsupported, keeping its number and
// text; any other error passes unchanged.
SystemError mark_unsupported(SystemError error);

// Carries the tags of `source` to `destination` byte for byte. A source without tags
// leaves the destination as it is; a file system on either side without extended
// attributes counts as success (the tags are left behind). Other failures are
// returned as the system reported them.
std::expected<void, SystemError> copy_tags(const std::filesystem::path& source,
                                           const std::filesystem::path& destination);

}  // namespace quillon::fs
