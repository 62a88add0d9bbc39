/*
 * Carries out the edits a window makes to the shared workspace list and keeps the views showing it
 * up to date. An edit copies the current list, changes the copy and hands it to store_workspaces,
 * which replaces the stored list, echoes a line, records an undo step and refreshes this window
 * and the other main windows. Opening a workspace and restoring a list replace the stored list
 * directly, without a step. Trashing runs on a background thread and comes back as an event, whose
 * results workspace_items_trashed reports.
 */
#include "app/places/workspace_view.h"

#include <algorithm>
#include <chrono>

#include "app/menus/menu_rows.h"
#include "app/places/places_events.h"
#include "app/places/places_host.h"
#include "app/places/places_record.h"
#include "app/places/virtual_view.h"
#include "app/places/workspace_rows.h"
#include "app/places/workspaces.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/settings_ops.h"
#include "app/ui/components/text_input.h"
#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"
#include "fs/trash.h"
#include "search/walk_index.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;

std::string echo_text(PlacesHost& host, std::string_view key) {
    return settings::copy_text(host.catalog(), "echo", key);
}

// Takes the text by value and returns it, so that with_count and with_item can be nested to fill
// both placeholders of one text.
std::string with_item(std::string text, std::string_view item) {
    return settings::fill_placeholder(std::move(text), "{item}", item);
}

std::string with_count(std::string text, std::uint64_t count) {
    return settings::fill_placeholder(std::move(text), "{count}", std::to_string(count));
}

// The views of one window, after the list changed.
void refresh_views_of(PlacesHost& host) {
    const WorkspaceList& workspaces = workspace_list();
    // Tabs in the background get only their label renewed; rebuilding rows is left to the active
    // tab below.
    for (const scan::TabState& tab : host.tabs().other_tabs) {
        VirtualView* view = host.view_to_change(tab.id);
        if (!view || view->kind != VirtualView::Kind::workspace) continue;
        if (const Workspace* workspace = workspaces.find(view->workspace_id)) view->text = workspace->name;
    }
    VirtualView* active = host.view_to_change(host.tab().id);
    if (!active || active->kind != VirtualView::Kind::workspace) return;
    const Workspace* workspace = workspaces.find(active->workspace_id);
    // The active tab's workspace was deleted, or an undo took it away, so there is nothing left to
    // show and the tab leaves the view.
    if (!workspace) {
        host.leave_virtual_view();
        return;
    }
    // The view's rows are rebuilt with the selected row selected again, or the row now in
    // its place when it is gone.
    active->text = workspace->name;
    // A copy, so that the reload does not depend on a pointer into the host's own views while it
    // replaces what the tab shows.
    const VirtualView view = *active;
    const auto& search = host.tab().search;
    // The selection must be handed over before the reload, while the old rows can still tell its
    // path. An index past the rows is ignored.
    if (search.hits && search.selected_hit && *search.selected_hit < search.hits->size())
        host.select_after_reload((*search.hits)[*search.selected_hit].path, *search.selected_hit);
    host.reload_view(view);
}

// The parent folder and the final name of an item, when it has both.
std::optional<std::pair<stdfs::path, std::string>> split_item(const stdfs::path& path) {
    // "/home/a//" splits into "/home" and "a", and "/a" into "/" and "a". The root itself, a bare
    // name without a slash, and a path ending in "." or ".." give nothing, as they name no entry
    // that could be moved out of a parent.
    std::string_view text = path.native();
    while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string_view parent = text.substr(0, slash);
    while (parent.size() > 1 && parent.ends_with('/')) parent.remove_suffix(1);
    return std::pair{stdfs::path(parent.empty() ? std::string_view("/") : parent), std::string(name)};
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references would dangle after the first suspension.
uikit::Task<void> workspace_trash_task(PlacesLink link, std::vector<stdfs::path> paths,
                                       std::shared_ptr<fs::TrashFacility> trash) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = link.app().background().spawn(
        [paths = std::move(paths), trash = std::move(trash)] { return trash_workspace_items(paths, *trash); });
    TrashResults results = co_await job;
    // A window closed meanwhile hears nothing: no result line, no log lines, no undo step.
    link.update([&](PlacesRecord&, uikit::Ctx<PlacesRecord>& cx) {
        cx.emit(PlacesEvent{places_event::WorkspaceItemsTrashed{std::move(results)}});
    });
}

}  // namespace

// ---- The commit path.

void store_workspaces(PlacesHost& host, WorkspaceList next, std::string echo) {
    // Both copies are needed before the move: `before` must be read while the store still holds
    // the old list, and `after` while `next` still has its contents. Together they let the undo
    // step go either way.
    WorkspaceList before = workspace_list();
    WorkspaceList after = next;
    workspace_store().replace(std::move(next));
    host.echo(std::move(echo));
    host.record_workspaces_step(std::move(before), std::move(after));
    // Comes after the replacement, since the refresh reads the stored list and would otherwise
    // rebuild rows from the old one.
    refresh_workspace_views(host);
    host.notify();
}

void save_workspaces() {
    workspace_store().save();
}

void apply_restored_workspaces(PlacesHost& host, WorkspaceList restored) {
    // Records no step of its own and echoes nothing: the list put back here is an earlier or later
    // state, not a new edit.
    workspace_store().replace(std::move(restored));
    refresh_workspace_views(host);
    host.notify();
}

void refresh_workspace_views(PlacesHost& host) {
    // Only the other windows are notified here; the caller notifies its own once it has finished
    // its work.
    refresh_views_of(host);
    host.each_other_main_window([](PlacesHost& other) {
        refresh_views_of(other);
        other.notify();
    });
}

// ---- Edits.

std::string report_workspace_add(const settings::CopyCatalog& catalog, std::string_view name, const AddCounts& counts) {
    // With 2 added, 1 already there and 3 left out by the limit, the text is the "workspace_added"
    // line for 2, then ". ", the "workspace_ignored" part for 1, ", " and the
    // "workspace_refused_full" part for 3.
    std::string text = counts.added > 0
                           ? with_count(settings::copy_text(catalog, "echo", "workspace_added"), counts.added)
                           : settings::copy_text(catalog, "echo", "workspace_none_added");
    text = with_item(std::move(text), name);
    std::vector<std::string> parts;
    if (counts.already_there > 0)
        parts.push_back(with_count(settings::copy_text(catalog, "echo", "workspace_ignored"), counts.already_there));
    // Both reasons share one number. As soon as one path was left out because the workspace is
    // full, the full wording covers the refused ones too: 2 full and 1 refused read as 3.
    if (const std::uint64_t left_out = counts.full + counts.refused; left_out > 0)
        parts.push_back(with_count(
            settings::copy_text(catalog, "echo", counts.full > 0 ? "workspace_refused_full" : "workspace_refused"),
            left_out));
    if (parts.empty()) return text;
    text += ". ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += ", ";
        text += parts[i];
    }
    return text;
}

void add_to_workspace(PlacesHost& host, std::uint64_t id, const std::vector<stdfs::path>& paths) {
    WorkspaceList next = workspace_list();
    Workspace* workspace = next.find(id);
    if (!workspace) return;
    const AddCounts counts = add_workspace_items(*workspace, paths);
    // Built before the store call, because `workspace` points into `next`, which is moved away
    // there.
    std::string echo = report_workspace_add(host.catalog(), workspace->name, counts);
    // Only a real change goes through the store, so adding items that are already there tells the
    // user so but leaves no empty undo step.
    if (counts.added > 0) {
        store_workspaces(host, std::move(next), std::move(echo));
        return;
    }
    host.echo(std::move(echo));
    host.notify();
}

void remove_from_workspace(PlacesHost& host, std::uint64_t id, const std::vector<stdfs::path>& paths) {
    WorkspaceList next = workspace_list();
    Workspace* workspace = next.find(id);
    if (!workspace || workspace->items.empty()) return;
    const std::size_t removed = remove_workspace_items(*workspace, paths);
    // None of the paths was in the workspace: no echo and no undo step.
    if (removed == 0) return;
    std::string echo = with_item(with_count(echo_text(host, "workspace_removed"), removed), workspace->name);
    store_workspaces(host, std::move(next), std::move(echo));
}

void move_workspace(PlacesHost& host, std::size_t from, std::size_t to) {
    WorkspaceList next = workspace_list();
    // A move that is turned down changes nothing and ends here, before a step could be recorded.
    if (!move_workspace_in(next, from, to)) return;
    store_workspaces(host, std::move(next), echo_text(host, "workspace_moved"));
}

void ask_new_workspace(PlacesHost& host, std::vector<stdfs::path> items, uikit::Window& ui) {
    // The dialog and the focus call share one field handle, so what is typed is what
    // create_workspace later reads. The empty third value is the error message, and the mouse
    // position anchors the dialog.
    auto field = ui::components::new_text_input(host.app());
    host.show_dialog(NewWorkspace{std::move(items), field, std::nullopt, ui.mouse_position()});
    ui::components::focus_search_input(ui, field);
    host.notify();
}

void create_workspace(PlacesHost& host, std::vector<stdfs::path> items,
                      const uikit::Handle<ui::components::TextInput>& name_field,
                      std::optional<uikit::Point<float>> anchor, uikit::Window& ui) {
    // A field that no longer exists counts as a blank name and so takes the error path below.
    const std::string typed = name_field.is_valid() ? host.app().read(name_field).text : std::string();
    WorkspaceList next = workspace_list();
    const auto id = push_workspace(next, typed);
    if (!id) {
        // The dialog is shown again with the same items, field and anchor, so the user loses
        // neither the typed text nor the pending items; only the message is new. Nothing has been
        // stored at this point.
        host.show_dialog(NewWorkspace{std::move(items), name_field,
                                      settings::copy_text(host.catalog(), "workspaces", "name_empty"), anchor});
        host.notify();
        return;
    }
    // `made` refers into `next`, so it may be used only until `next` is moved into the store. When
    // there are items, the add_workspace_items call inside this expression is what puts them in;
    // the echo and the content are made in one go, and creating with items is a single undo step.
    Workspace& made = *next.find(*id);
    std::string echo = items.empty()
                           ? with_item(echo_text(host, "workspace_created"), made.name)
                           : report_workspace_add(host.catalog(), made.name, add_workspace_items(made, items));
    host.focus_file_list(ui);
    store_workspaces(host, std::move(next), std::move(echo));
    // Workspaces keep links: the tip says so the first time one is made.
    host.mark_workspace_tip_seen();
}

void ask_delete_workspace(PlacesHost& host, std::uint64_t id) {
    // Only asks. The dialog carries the id, and delete_workspace looks it up again, so a workspace
    // that went away while the question was open is simply not found.
    const Workspace* workspace = workspace_list().find(id);
    if (!workspace) return;
    host.show_dialog(DeleteWorkspace{workspace->name, workspace->id, workspace->items.size()});
    host.notify();
}

void delete_workspace(PlacesHost& host, std::uint64_t id) {
    WorkspaceList next = workspace_list();
    const auto found = std::ranges::find(next.list, id, &Workspace::id);
    if (found == next.list.end()) return;
    // The name must be read before the erase, which invalidates `found`.
    std::string echo = with_item(echo_text(host, "workspace_deleted"), found->name);
    next.list.erase(found);
    store_workspaces(host, std::move(next), std::move(echo));
}

void open_workspace(PlacesHost& host, std::uint64_t id) {
    // Goes to the store directly instead of through store_workspaces: the time of opening is kept,
    // but opening a workspace is no edit to undo and needs no echo.
    WorkspaceList next = workspace_list();
    Workspace* workspace = next.find(id);
    if (!workspace) return;
    host.close_settings();
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // A clock set before the epoch gives a negative count, which would wrap to a huge number when
    // made unsigned; it becomes 0 instead.
    workspace->opened = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
    // Made while `workspace` still points into a live list; the next line moves that list away.
    const VirtualView view{VirtualView::Kind::workspace, workspace->name, workspace->id};
    workspace_store().replace(std::move(next));
    // The tab's view is set first, then its rows are loaded for that same view.
    host.set_view(host.tab().id, view);
    host.reload_view(view);
    host.notify();
}

std::optional<std::uint64_t> shown_workspace(PlacesHost& host) {
    const VirtualView* view = host.shown_view(host.tab().id);
    if (!view || view->kind != VirtualView::Kind::workspace) return std::nullopt;
    return view->workspace_id;
}

std::span<const PathDetails> shown_workspace_entries(PlacesHost& host) {
    return host.shown_details();
}

std::span<const PathDetails> grouped_workspace_entries(PlacesHost& host) {
    // An empty span is how list_row_order and list_row_position learn that no grouping applies, so
    // they answer with plain indexes.
    if (!shown_workspace(host) || !workspace_rows_grouped(host.settings())) return {};
    return shown_workspace_entries(host);
}

std::vector<menus::OverlayMenuItem> workspace_menu_items(PlacesHost& host, const std::vector<stdfs::path>& paths) {
    std::vector<menus::OverlayMenuItem> rows;
    const WorkspaceList& workspaces = workspace_list();
    for (const Workspace& workspace : workspaces.list) {
        menus::OverlayMenuItem row = menus::OverlayMenuItem::entry(
            workspace.name, menus::command_call("add_to_workspace", menus::payload::Numbered{workspace.id, paths}));
        // The tick means that the workspace holds every one of the paths. Without the emptiness
        // test, all_of would be true for no paths and tick every workspace.
        row.checked = !paths.empty() &&
                      std::ranges::all_of(paths, [&](const stdfs::path& path) { return holds_item(workspace, path); });
        rows.push_back(std::move(row));
    }
    // With no workspaces the menu is just the "new_workspace" row, without a separator above it.
    if (!workspaces.list.empty()) rows.push_back(menus::OverlayMenuItem::separator());
    rows.push_back(menus::OverlayMenuItem::entry(settings::copy_text(host.catalog(), "menu", "new_workspace"),
                                                 menus::command_call("new_workspace", menus::payload::Items{paths})));
    return rows;
}

void start_sidebar_workspace_rename(PlacesHost& host, std::uint64_t id, uikit::Window& ui) {
    const Workspace* workspace = workspace_list().find(id);
    if (!workspace) return;
    // The section opens, so that the field can be seen.
    const auto& collapsed = host.settings().collapsed_sections;
    // Settings are saved only when the section is really collapsed in the places sidebar, so
    // starting a rename does not normally write them.
    if (host.settings().sidebar_mode == settings::SidebarMode::places &&
        std::ranges::find(collapsed, "workspaces") != collapsed.end())
        host.save_settings([](settings::Settings& settings) { std::erase(settings.collapsed_sections, "workspaces"); });
    auto field = ui::components::new_text_input_with_text(host.app(), workspace->name);
    // One name field at a time: a place's or pin's open field goes without storing its text.
    host.record().sidebar.place_rename.reset();
    // Replaces a workspace rename already open, whose text is dropped in the same way.
    host.record().sidebar.workspace_rename = WorkspaceRename{field, id};
    ui::components::focus_search_input(ui, field);
    host.notify();
}

void commit_sidebar_workspace_rename(PlacesHost& host, uikit::Window& ui) {
    // Taking the rename out first ends it on every path below, and a second commit or a cancel
    // that follows finds nothing to do.
    auto rename = std::exchange(host.record().sidebar.workspace_rename, std::nullopt);
    if (!rename) return;
    host.focus_file_list(ui);
    const std::string typed = rename->field.is_valid() ? host.app().read(rename->field).text : std::string();
    WorkspaceList next = workspace_list();
    const Workspace* workspace = next.find(rename->id);
    const std::string_view trimmed = unicode::trim_white_space(typed);
    // The order matters: the null test guards the name comparison, and set_workspace_name, which
    // alters `next`, runs only for a name that is neither blank nor unchanged. "  Work " for a
    // workspace named "Work" stores nothing.
    if (!workspace || trimmed.empty() || trimmed == workspace->name ||
        set_workspace_name(next.list, rename->id, trimmed) != NameChange::done) {
        host.notify();
        return;
    }
    // `trimmed` is a view into `typed`, not into `next`, so it stays valid whichever argument is
    // evaluated first.
    store_workspaces(host, std::move(next), with_item(echo_text(host, "workspace_renamed"), trimmed));
}

void cancel_sidebar_workspace_rename(PlacesHost& host, uikit::Window& ui) {
    // Without an open rename the focus stays where it is.
    if (!std::exchange(host.record().sidebar.workspace_rename, std::nullopt)) return;
    host.focus_file_list(ui);
    host.notify();
}

// ---- Trash.

void ask_delete_workspace_items(PlacesHost& host, std::vector<stdfs::path> paths) {
    if (paths.empty()) return;
    host.show_dialog(TrashWorkspaceItems{std::move(paths)});
    host.notify();
}

void delete_workspace_items(PlacesHost& host, std::vector<stdfs::path> paths,
                            std::shared_ptr<fs::TrashFacility> trash) {
    // A null `trash` stands for the user's own trash; a caller may pass another facility to be
    // used in its place.
    if (!trash) trash = std::make_shared<fs::FreedesktopTrash>(fs::FreedesktopTrash::for_user());
    // Shown at once, as the move may take a while; the result line from workspace_items_trashed
    // follows it.
    host.echo(echo_text(host, "deleting"));
    host.notify();
    uikit::App& app = host.app();
    // Detached, since nothing here waits for the task. It gets the window's link rather than the
    // host, as the window may close before the move ends.
    workspace_trash_task(host.link(), std::move(paths), std::move(trash)).start_on(app.foreground()).detach();
}

// Runs on a background thread, so it takes only its arguments and touches no host. Each path is
// moved by its own call and yields exactly one result, in the order given; one failure does not
// stop the others.
TrashResults trash_workspace_items(const std::vector<stdfs::path>& paths, fs::TrashFacility& trash) {
    TrashResults results;
    results.reserve(paths.size());
    for (const stdfs::path& path : paths) {
        const auto split = split_item(path);
        if (!split) {
            // A path without a usable name is reported as failed and never reaches the trash.
            results.emplace_back(path, TrashFailed{SystemError::make(ErrorKind::InvalidInput, "no name").text});
            continue;
        }
        // One name is passed, so the first outcome is the one for this path. If none comes back,
        // the result stays TrashedUnplaced, which is counted as moved but has no known place.
        const auto outcomes = fs::move_to_trash(split->first, {split->second}, trash);
        TrashOutcome outcome = TrashedUnplaced{};
        if (!outcomes.empty()) {
            if (outcomes.front().result)
                outcome = Trashed{outcomes.front().result->trashed};
            else
                outcome = TrashFailed{outcomes.front().result.error().text};
        }
        results.emplace_back(path, std::move(outcome));
    }
    return results;
}

// Only items with a known place in the trash are kept, since the pairs of original path and
// trashed place are what a move back needs.
std::vector<std::pair<stdfs::path, stdfs::path>> trashed_pairs(const TrashResults& results) {
    std::vector<std::pair<stdfs::path, stdfs::path>> pairs;
    for (const auto& [path, outcome] : results) {
        if (const Trashed* trashed = std::get_if<Trashed>(&outcome)) pairs.emplace_back(path, trashed->place);
    }
    return pairs;
}

void workspace_items_trashed(PlacesHost& host, const TrashResults& results) {
    // The pairs can be fewer than `moved`: of one Trashed, one TrashedUnplaced and one
    // TrashFailed, `moved` is 2, `failed` is 1 and there is one pair.
    auto pairs = trashed_pairs(results);
    std::uint64_t moved = 0;
    for (const auto& [path, outcome] : results) {
        if (const TrashFailed* failed = std::get_if<TrashFailed>(&outcome))
            QLOG_WARN(kWorkspaceViewLog, "trash {}: {}", shown(path), failed->message);
        else
            ++moved;
    }
    const std::uint64_t failed = results.size() - moved;

    // Three wordings: all failed, none failed, or some of each. Empty results count as none
    // failed, hence the second test here.
    if (moved == 0 && !results.empty()) {
        // The failure text can name the key for deleting immediately, taken from the current
        // bindings so that it follows the user's own setup.
        const settings::KeyPlaceholder keys[] = {
            {"keys", settings::first_key(settings::keys_for_action(host.bindings(), "delete_immediately"))}};
        host.echo(settings::fill_key_placeholders(echo_text(host, "trash_failed"), keys));
    } else if (failed == 0) {
        host.echo(with_count(
            std::string(settings::counted_str(host.catalog(), "echo", "moved", moved, "moved_to_trash_one")), moved));
    } else {
        host.echo(settings::fill_placeholder(
            with_count(std::string(settings::counted_str(host.catalog(), "echo", "moved_partial", moved)), moved),
            "{failed}", std::to_string(failed)));
    }

    // The trash notes where the items went, so that its status counts the trash folders
    // of other drives, and the move becomes one undo step.
    host.items_trashed(std::move(pairs));
    // No new list is stored here, so the refresh has to be asked for: views in this and the other
    // main windows still show rows for files that have just moved.
    refresh_workspace_views(host);
    host.notify();
}

}  // namespace quillon::app::places
