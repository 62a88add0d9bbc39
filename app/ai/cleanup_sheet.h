#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/tasks/cluster.h"
#include "app/ai/hub/task_slot.h"
#include "uikit/element/list.h"

// A clean-up under review: what the fixed rules and the model found in one folder, which
// of it the user keeps ticked for the Trash, and the notice the user must acknowledge
// first. Lives in the window's dialog slot while the sheet is open; nothing of it is
// written to disk.
namespace quillon::app::ai {

struct CleanupSheet {
    std::uint64_t folder_items = 0;            // entries in the folder now
    std::optional<std::uint64_t> folder_size;  // bytes in the folder now; none when not known
    std::filesystem::path folder;
    // The rows in the order shown: the fixed-rule finds by reason, then the model's.
    std::vector<::quillon::ai::CleanupFind> finds;
    std::vector<bool> ticks;  // one per find: it goes to the Trash on confirm
    std::optional<std::string> note;
    // Bytes, KiB, MiB, GiB, TiB, copied from the window's labels when the sheet opened.
    std::array<std::string, 5> size_units;
    bool acknowledged = false;  // the notice's tick; confirm is refused without it
    bool ack_needed = false;    // a confirm was refused for the missing tick
    hub::TaskToken task;        // the clean-up the sheet shows: its confirm ends that task only
    uikit::ScrollHandle body_scroll;
};

// Whether a find of `reason` starts ticked: caches, build output, temporary and partial
// files and empty folders do; installers, duplicates and the model's picks do not.
bool cleanup_starts_ticked(const ::quillon::ai::CleanupReason& reason);

}  // namespace quillon::app::ai
