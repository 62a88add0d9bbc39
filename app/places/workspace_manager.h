#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/places/places_host.h"
#include "app/places/workspace_view.h"
#include "app/scan/drags.h"
#include "app/settings/copy.h"
#include "core/grouping.h"
#include "fs/icons.h"
#include "uikit/element/element.h"
#include "uikit/element/list.h"

// The workspace manager overlay without its drawing: its state in the window's dialog
// slot, opening and closing it, the selection, the name field's commits, making, styling
// and deleting workspaces, the background check for items no longer on disk, and the
// listener bodies its drawing attaches to its elements. Main thread only, except the
// check itself.
namespace quillon::app::places {

// Everything the open manager shows besides the list itself; dropped with it when the
// slot is emptied or takes something else.
struct WorkspaceManagerState {
    // The workspace in the editor; none while the new-workspace form shows.
    std::optional<std::uint64_t> selected;
    // The workspace whose name the field was last loaded with; the per-frame update loads
    // the selected one's name again when the two differ.
    std::optional<std::uint64_t> name_field_for;
    std::optional<std::uint64_t> last_created;
    // The workspace whose inline delete question is open.
    std::optional<std::uint64_t> delete_pending;
    // The workspace the missing-items check last started for; cleared to ask for a new check.
    std::optional<std::uint64_t> missing_checked_for;
    // The name as loaded into the field or last saved from it: a name changed elsewhere
    // differs from it and is loaded again.
    std::string loaded_name;
    // The workspace just deleted here, for the list's Undo link.
    std::optional<std::string> deleted_name;
    uikit::Handle<ui::components::TextInput> name_field;
    // The selected workspace's items the last applied check found absent.
    std::set<std::filesystem::path> missing;
    std::uint64_t created_count = 0;
    // Present exactly while the new-workspace form shows: the colour for the one to make.
    std::optional<TagColor> new_color;
    std::optional<fs::Icon> new_icon;
    // Create was pressed with a blank name.
    bool name_missing = false;
    // Where the list, the page and the chip strip are scrolled to, for as long as the
    // manager is open.
    uikit::ScrollHandle list_scroll;
    uikit::ScrollHandle page_scroll;
    uikit::ScrollHandle strip_scroll;
};

// The manager's state while the slot holds it; null otherwise.
WorkspaceManagerState* manager_state(PlacesHost& host);

// One of the new-workspace form's starting points: its label's key in [workspaces], the
// colour and the icon it picks.
struct WorkspaceSuggestion {
    std::string_view key;
    TagColor color = TagColor::none;
    fs::Icon icon = fs::Icon::Stack;
};
inline constexpr std::array<WorkspaceSuggestion, 3> kWorkspaceSuggestions = {{
    {"suggest_project", TagColor::blue, fs::Icon::Code},
    {"suggest_reading", TagColor::purple, fs::Icon::BookOpen},
    {"suggest_sort", TagColor::orange, fs::Icon::Tray},
}};

// ---- Opening, closing and the selection.

// Opens the manager on the workspace with `id`; without one (or for an id no workspace
// has), on the workspace the active tab shows, else the first; with no workspace at all,
// on the new-workspace form. Whatever the slot held goes. The name field takes the focus.
void open_workspace_manager(PlacesHost& host, std::optional<std::uint64_t> id, uikit::Window& ui);
// Escape: commits the name field, closes the manager and gives the focus back to the window.
void close_workspace_manager(PlacesHost& host, uikit::Window& ui);

enum class ManagerStep : std::uint8_t { down, up };
// Down and Up: the next or previous workspace, stopping at either end; from no selection,
// Down takes the first and Up the last.
void step_manager_selection(PlacesHost& host, ManagerStep step, uikit::Window& ui);
// Commits the name field, then shows the workspace in the editor.
void select_manager_workspace(PlacesHost& host, std::uint64_t id, uikit::Window& ui);

// ---- The name field.

// Enter: in the form, makes the workspace; in the editor, renames it and, with Super held,
// opens it.
void confirm_manager_name(PlacesHost& host, bool super_held, uikit::Window& ui);
// Commits what the field holds to the selected workspace: a blank field takes the
// current name back, the same name stores nothing.
void rename_workspace(PlacesHost& host);
// Commits the name field and shows an empty form with the default colour and no icon.
void show_new_workspace_form(PlacesHost& host, uikit::Window& ui);
// Makes a workspace of the trimmed name with the form's colour and icon and selects it; a
// blank name makes nothing and raises `name_missing`.
void create_workspace_in_manager(PlacesHost& host, uikit::Window& ui);
// Commits the name field, closes the manager and opens the selected workspace in the
// active tab.
void open_selected_workspace(PlacesHost& host, uikit::Window& ui);

// "Changed how {item} looks" for the workspace (an empty name for an unknown id).
std::string workspace_restyled_text(const settings::CopyCatalog& catalog, std::uint64_t id);

// ---- Items no longer on disk.

// The paths whose own metadata cannot be read (a dangling link is there). Any thread.
std::set<std::filesystem::path> check_missing_items(const std::vector<std::filesystem::path>& paths);
// A check's answer: taken while the manager is open on the workspace it ran for,
// dropped otherwise.
void apply_missing_items(PlacesHost& host, std::uint64_t id, std::set<std::filesystem::path> missing);
// Run by the window's render on every frame while the manager is open, before it is
// drawn: follows the list's changes (a selection that went, a name changed elsewhere)
// and starts a check for a workspace not checked since its selection or last edit here.
void sync_workspace_manager(PlacesHost& host);

// ---- Drawing and listeners.

// A button of the item editor, to be finished with its label, colours and click
// listener: 32 px high, 16 px side padding, 6 px corners, 13 px "Inter" at weight 400.
uikit::Box workspace_manager_button(uikit::ElementId id);

using ManagerClick = uikit::Listener<uikit::ClickEvent>;
using ManagerItemsDrop = uikit::UniqueFunction<void(const scan::DraggedItems&, uikit::Modifiers, uikit::EventCx&)>;
using ManagerFilesDrop = uikit::UniqueFunction<void(const uikit::ExternalPaths&, uikit::Modifiers, uikit::EventCx&)>;

// The bodies behind the manager's elements, by element id. Each holds the window's link
// and does nothing once the window is gone.
// "manager-row" and "manager-chip": selects the workspace.
ManagerClick manager_select_click(const PlacesLink& link, std::uint64_t id);
// "manager-row" and "manager-contents": adds what is dropped to the workspace.
ManagerItemsDrop manager_items_drop(const PlacesLink& link, std::uint64_t id);
ManagerFilesDrop manager_files_drop(const PlacesLink& link, std::uint64_t id);
// "manager-row": a workspace row dragged onto row `to` takes its place.
using ManagerWorkspaceDrop = uikit::UniqueFunction<void(const scan::WorkspaceDrag&, uikit::Modifiers, uikit::EventCx&)>;
ManagerWorkspaceDrop manager_workspace_drop(const PlacesLink& link, std::size_t to);
// "manager-undo": takes the newest step back and forgets the deleted name.
ManagerClick manager_undo_click(const PlacesLink& link);
// "manager-icons" and "manager-colours": the form's pick, or a restyle of the selected one.
ManagerClick manager_icon_click(const PlacesLink& link, fs::Icon icon);
ManagerClick manager_colour_click(const PlacesLink& link, TagColor color);
// "manager-delete", "manager-delete-keep" and "manager-delete-confirm": the inline question.
ManagerClick manager_delete_click(const PlacesLink& link);
ManagerClick manager_delete_keep_click(const PlacesLink& link);
ManagerClick manager_delete_confirm_click(const PlacesLink& link);
// "manager-open", "manager-export" and "manager-new".
ManagerClick manager_open_click(const PlacesLink& link);
ManagerClick manager_export_click(const PlacesLink& link);
ManagerClick manager_new_click(const PlacesLink& link);
// "manager-close" and the backdrop "workspace-manager-dim".
ManagerClick manager_close_click(const PlacesLink& link);
// "manager-suggestion": row `row` of kWorkspaceSuggestions.
ManagerClick manager_suggestion_click(const PlacesLink& link, std::size_t row);
// "manager-cancel-new" and "manager-create".
ManagerClick manager_cancel_new_click(const PlacesLink& link);
ManagerClick manager_create_click(const PlacesLink& link);
// "manager-item": closes the manager and shows the item in its folder.
ManagerClick manager_item_click(const PlacesLink& link, std::filesystem::path item);
// "manager-item-remove", inside "manager-item": takes the item out, and the click goes
// no further.
ManagerClick manager_item_remove_click(const PlacesLink& link, std::filesystem::path item);
// "manager-strip": its sideways scrolling never turns into back or forward.
uikit::Listener<uikit::ScrollWheelEvent> manager_strip_wheel(const PlacesLink& link);

}  // namespace quillon::app::places
