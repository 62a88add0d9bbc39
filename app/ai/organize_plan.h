#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ai/tasks/organize.h"
#include "uikit/element/list.h"

// An organize plan under review: the proposed folders with their items, the folder's
// entries as surveyed, which items the user keeps ticked and which folders are folded,
// and the moves the ticked items amount to. Lives in the window's dialog slot while the
// sheet is open; nothing of it is written to disk.
namespace quillon::app::ai {

// One entry of the organized folder as the survey saw it.
struct PlanEntry {
    std::string name;  // compared with an item's name byte for byte
    std::uint64_t size = 0;
    bool is_folder = false;

    bool operator==(const PlanEntry&) const = default;
};

// (folder index, item index) of a proposed item.
using PlanItemIndex = std::pair<std::uint64_t, std::uint64_t>;

struct PlanItemIndexHash {
    std::size_t operator()(const PlanItemIndex& index) const noexcept {
        const std::uint64_t mixed = index.first * 0x9E3779B97F4A7C15ull ^ (index.second + 0x632BE59BD9B4E019ull);
        return static_cast<std::size_t>(mixed ^ (mixed >> 29));
    }
};

// The sheet's state. Indices in `unchosen` and `collapsed` are positions in `folders`
// and in a folder's moves; nothing reorders or removes them while the sheet is open.
struct OrganizePlan {
    std::filesystem::path folder;
    // In plan order; an empty `folder` name is the group that stays here, only renamed.
    // In a reorganize plan an item's name is its path below `folder`, joined by "/".
    std::vector<::quillon::ai::PlanGroup> folders;
    std::vector<PlanEntry> entries;  // survey order
    // Bytes, KiB, MiB, GiB, TiB, copied from the window's labels when the sheet opened.
    std::array<std::string, 5> size_units;
    std::unordered_set<PlanItemIndex, PlanItemIndexHash> unchosen;  // the unticked items
    std::unordered_set<std::uint64_t> collapsed;                    // folders folded away
    bool show_unchanged = false;  // the list of entries no folder mentions is shown
    bool tidy = false;            // smart rename and organize
    bool reorganize = false;      // reorganize from scratch
    bool heuristic = false;       // the grouping is the fallback by type and name
    uikit::ScrollHandle body_scroll;
};

// One chosen item's move.
struct PlannedMove {
    std::filesystem::path source;         // `folder` joined with the item's name
    std::filesystem::path target_folder;  // `folder` itself for the group that stays
    std::string name;                     // the final file name

    bool operator==(const PlannedMove&) const = default;
};

// The chosen items of folder `folder_index`; 0 past the last folder.
std::uint64_t chosen_in_folder(const OrganizePlan& plan, std::uint64_t folder_index);

// One move per chosen item, in plan order; reads no file. In a reorganize plan names
// are made unique per target folder, regardless of case: the first keeps its name,
// later ones get " 2", " 3" … before the extension. Other plans keep the names as they
// are, and the apply step deals with two moves onto one name.
std::vector<PlannedMove> planned_moves(const OrganizePlan& plan);

}  // namespace quillon::app::ai
