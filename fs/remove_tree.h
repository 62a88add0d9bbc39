#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>

#include "core/sys/system_error.h"

namespace quillon::fs {

// Removes everything inside `folder` that lies on `device`, never entering a drive
// mounted inside it and never following a link (a link is removed itself). Answers
// whether something was kept because it lies on another drive; the first failure ends
// the removal and what was removed before stays removed. The folder itself stays: the
// caller removes it when nothing was kept.
std::expected<bool, SystemError> remove_tree_on_device(const std::filesystem::path& folder, dev_t device);

}  // namespace quillon::fs
