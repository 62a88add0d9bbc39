#pragma once

#include <filesystem>
#include <vector>

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for what menus read of the drives before the drive list is kept. Each logs its
// call at debug level under quillon::pending; the tag names the work that replaces it.
namespace quillon::app::pending {

// The mount points of the volumes the user can eject; none until the drive list is kept. [DR1]
std::vector<std::filesystem::path> ejectable_mount_points(const state::QuillonWindow& w);

}  // namespace quillon::app::pending
