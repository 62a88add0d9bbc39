#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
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
namespace quillon::app::ai::cleanup {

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

// One reason's group among the shown rows: how many rows, the sum of their known sizes
// (ticked or not) and how many of them are ticked.
struct CleanupGroupTally {
    std::uint64_t rows = 0;
    std::uint64_t size = 0;
    std::uint64_t ticked = 0;
    bool operator==(const CleanupGroupTally&) const = default;
};

// The tallies keyed by reason code, in ascending code.
using CleanupTallies = std::map<std::size_t, CleanupGroupTally>;

// What the ticked shown rows amount to: a folder counts with everything inside it; only
// known sizes add up.
struct CleanupTicked {
    std::uint64_t items = 0;
    std::uint64_t size = 0;
    bool operator==(const CleanupTicked&) const = default;
};

// The reason's code, its place among the reasons: 0 cache … 7 the model's pick.
std::size_t cleanup_reason_code(const ::quillon::ai::CleanupReason& reason);
inline constexpr std::size_t kCleanupAiCode = 7;

// How many rows the sheet shows: those with an index below both lists' lengths.
std::size_t cleanup_shown_rows(const CleanupSheet& sheet);
CleanupTallies cleanup_tallies(const CleanupSheet& sheet);
CleanupTicked cleanup_ticked(const CleanupSheet& sheet);
// The true entries of the whole tick list: the count the confirm button names.
std::uint64_t cleanup_confirm_count(const CleanupSheet& sheet);

}  // namespace quillon::app::ai::cleanup
