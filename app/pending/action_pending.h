#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings.h"
#include "app/settings/tour.h"
#include "app/window/action_dispatch.h"
#include "fs/transfer_records.h"
#include "linux/gio_mount.h"

// Stand-ins for what the action and command dispatchers call before its owners land.
// Each logs its call at debug level under quillon::pending and does nothing else (a
// question answers the empty or the negative answer); the tag names the work that
// replaces it.
namespace quillon::app::pending {

// ---- Menus, overlays and the rest.
// Opens the assistant window. [WA10]
void open_ai_window(window::QuillonWindow& w);

}  // namespace quillon::app::pending
