/*
 * Returns an empty list whatever the window holds, so callers must cope with having no mount
 * points.
 */
#include "app/pending/drives_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

std::vector<std::filesystem::path> ejectable_mount_points(const state::QuillonWindow&) {
    QLOG_DEBUG(kLog, "ejectable_mount_points");
    return {};
}

}  // namespace quillon::app::pending
