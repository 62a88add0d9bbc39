#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "ai/tasks/organize.h"
#include "app/ai/fwd.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/sheet_slot.h"
#include "uikit/element/element.h"
#include "uikit/element/list.h"
#include "uikit/fwd.h"

// An organize plan under review: the proposed folders with their items, the folder's
// entries as surveyed, which items the user keeps ticked and which folders are folded,
// and the moves the ticked items amount to. Lives in the window's dialog slot while the
// sheet is open; nothing of it is written to disk.
namespace quillon::app::ai::organize {

enum class OrganizeKind : std::uint8_t;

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

// A number no other plan of this run has had.
std::uint64_t next_organize_plan_serial();

// The sheet's state. Indices in `unchosen` and `collapsed` are positions in `folders`
// and in a folder's moves; nothing reorders or removes them while the sheet is open.
struct OrganizePlan {
    // Tells this plan from every other, also from a later one of the same shape: the
    // sheet's controls carry it and do nothing once the slot holds another plan.
    std::uint64_t serial = next_organize_plan_serial();
    // The organize request the plan came from: its confirm ends that task only. None for
    // a plan the assistant's chat proposed.
    hub::TaskToken task;
    std::filesystem::path folder;
    // In plan order; an empty `folder` name is the group that stays here, only renamed.
    // In a reorganize plan an item's name is its path below `folder`, joined by "/".
    std::vector<::quillon::ai::PlanGroup> folders;
    std::vector<PlanEntry> entries;  // survey order
    // Bytes, KiB, MiB, GiB, TiB, copied from the window's labels when the sheet opened.
    std::array<std::string, 5> size_units;
    // The unticked items, and the folders folded away.
    std::unordered_set<PlanItemIndex, PlanItemIndexHash> unchosen;
    std::unordered_set<std::uint64_t> collapsed;
    // The proposed folders without items that the user unticked: one that stays ticked is
    // made when the plan is applied.
    std::unordered_set<std::uint64_t> unchosen_empty;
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

// The ticked proposed folders without items, each joined to the plan's folder: applying
// the plan makes them. Reads no file.
std::vector<std::filesystem::path> folders_to_make(const OrganizePlan& plan);

// ---- In the main window.

// How an organize request ended.
namespace organize_request_outcome {
struct Plan {
    std::vector<::quillon::ai::PlanGroup> folders;
    bool operator==(const Plan&) const = default;
};
struct Already {
    bool operator==(const Already&) const = default;
};
struct Empty {
    bool operator==(const Empty&) const = default;
};
// `error` may be empty: the general advice is shown then.
struct Failed {
    std::string error;
    bool operator==(const Failed&) const = default;
};
}  // namespace organize_request_outcome

using OrganizeRequestOutcome = std::variant<organize_request_outcome::Plan, organize_request_outcome::Already,
                                            organize_request_outcome::Empty, organize_request_outcome::Failed>;

// Shows how the request with `flag` ended: the plan opens in the dialog slot (the task
// card showing it ready), "already organized" and "nothing to organize" go to the result
// line and the chat and end the task, a failure goes to the result line and the card.
// The card is changed only while it is still this request's task; `items` is the survey
// the request listed, lent for the call.
void organize_result(AiHost& host, const std::filesystem::path& folder, OrganizeRequestOutcome outcome, bool heuristic,
                     const std::vector<::quillon::ai::OrganizeItem>& items, OrganizeKind kind,
                     const hub::TaskToken& flag);

// The organize plan the dialog slot holds, if it holds one.
template <typename Slot>
OrganizePlan* organize_plan_in(Slot& slot) {
    return open_ai_sheet<OrganizePlan>(slot);
}

// What the whole plan has chosen: its ticked items and its ticked folders without items.
std::uint64_t chosen_in_plan(const OrganizePlan& plan);

// Puts a fresh plan, every item ticked, into the dialog slot (dropping whatever it held
// without running it) and empties the result line. Touches no folder task.
void open_organize_plan(AiHost& host, std::filesystem::path folder, std::vector<::quillon::ai::PlanGroup> folders,
                        std::vector<PlanEntry> entries, bool tidy, bool heuristic);

// Ticks every proposed item, or unticks every one.
void set_plan_selection(AiHost& host, bool all);

// The sheet's click listeners, attached with the indices they capture first
// (plan_click_listener(plan, std::bind_front(toggle_item_chosen, i, j), link)). Each changes
// the plan the slot holds, and asks for a redraw either way.

// "ai-plan-group-{i}": folds or unfolds folder i.
void toggle_folder_collapsed(std::uint64_t folder_index, AiHost& host, const uikit::ClickEvent& event,
                             uikit::EventCx& ecx);
// "ai-plan-group-tick-{i}": ticks the whole folder unless all of it is ticked, then
// unticks it; nothing for a folder past the last or without items.
void toggle_folder_chosen(std::uint64_t folder_index, AiHost& host, const uikit::ClickEvent& event,
                          uikit::EventCx& ecx);
// "ai-plan-{i}-{j}": ticks or unticks one item.
void toggle_item_chosen(std::uint64_t folder_index, std::uint64_t item_index, AiHost& host,
                        const uikit::ClickEvent& event, uikit::EventCx& ecx);
// "ai-plan-stay": shows or hides the entries no folder mentions.
void toggle_unchanged_list(AiHost& host, const uikit::ClickEvent& event, uikit::EventCx& ecx);
// "ai-plan-select-all" and "ai-plan-select-none".
void plan_select_all(AiHost& host, const uikit::ClickEvent& event, uikit::EventCx& ecx);
void plan_select_none(AiHost& host, const uikit::ClickEvent& event, uikit::EventCx& ecx);

// One of the listeners above, its indices bound, as the sheet drawn for `shown` attaches
// it: run on the window while it lives, and only while the slot still holds that very
// plan. A click that lands once another plan took the slot only asks for a redraw.
using PlanClickBody = std::function<void(AiHost&, const uikit::ClickEvent&, uikit::EventCx&)>;
uikit::Listener<uikit::ClickEvent> plan_click_listener(const OrganizePlan& shown, PlanClickBody body,
                                                       const AiLink& link);

// The look of a tick box: none, some or all of what it stands for chosen.
enum class TickState : std::uint8_t { empty, partly, ticked };

// Folder `folder_index`'s state; a new folder without items is ticked or empty as a whole.
TickState folder_tick_state(const OrganizePlan& plan, std::uint64_t folder_index);

// Whether `folder` joined with `name` would be a new folder: anything but a readable
// directory (links followed) is.
bool is_new_folder(const std::filesystem::path& folder, std::string_view name);

// The moves that give their item another name than its source's last component; a
// source ending in a root, "." or ".." does not count.
std::uint64_t renamed_moves(const std::vector<PlannedMove>& moves);

// The entries no item of any proposed folder names, chosen or not, in entry order.
std::vector<PlanEntry> unchanged_entries(const OrganizePlan& plan);

// A size in the plan's unit labels: "1023 B", "1.5 KiB", TiB past that.
std::string plan_size_text(const std::array<std::string, 5>& units, std::uint64_t size);

}  // namespace quillon::app::ai::organize
