/*
 * Runs the workspace manager dialog, turning clicks, keys and drops into changes of the stored
 * workspaces. The state has two modes: with `new_color` set it is the form for a new workspace,
 * otherwise `selected` names the one being edited. Edits of name and look change a copy of the
 * list and hand it to `store_workspaces`. A typed name is saved before the user selects another
 * workspace or closes the dialog. `sync_workspace_manager` then matches the state to the list,
 * refills the field and starts the background check for missing items. The state is fetched again
 * after a store, as the dialog may be gone.
 */
#include "app/places/workspace_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "app/places/places_events.h"
#include "app/places/places_record.h"
#include "app/places/workspace_export.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "core/unicode.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;

std::string echo_with_item(const settings::CopyCatalog& catalog, std::string_view key, std::string_view item) {
    return settings::fill_placeholder(settings::copy_text(catalog, "echo", key), "{item}", item);
}

// A field that is not there reads as empty text, and the two helpers below do nothing for it.
std::string field_text(PlacesHost& host, const WorkspaceManagerState& m) {
    return m.name_field.is_valid() ? host.app().read(m.name_field).text : std::string();
}

void set_field_text(PlacesHost& host, const WorkspaceManagerState& m, std::string_view text) {
    if (!m.name_field.is_valid()) return;
    host.app().update(m.name_field, [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
        input.set_text(text, icx);
    });
}

void focus_field(uikit::Window& ui, const WorkspaceManagerState& m) {
    if (m.name_field.is_valid()) ui::components::focus_search_input(ui, m.name_field);
}

// The manager leaves the slot; the focus goes back to the window.
void close_manager(PlacesHost& host, uikit::Window& ui) {
    // Cleared only while the manager is what the slot holds, so another dialog there stays open.
    if (manager_state(host)) host.clear_dialog();
    host.focus_file_list(ui);
    host.notify();
}

// The editor shows `id` from now on: no question, no form, a fresh check.
void show_in_editor(WorkspaceManagerState& m, std::optional<std::uint64_t> id) {
    // Another workspace's page starts at its top.
    if (m.selected != id) m.page_scroll.set_offset(0);
    m.selected = id;
    m.new_color.reset();
    m.name_missing = false;
    m.delete_pending.reset();
    // Emptying these two marks makes the next sync load the name into the field and run the check.
    // The old results go at once, so they are not shown for the new workspace while its check
    // runs.
    m.name_field_for.reset();
    m.missing_checked_for.reset();
    m.missing.clear();
}

// The id travels with the items so that a late result can be matched against the selection. The
// items are the task's own copy, as the list may change while the disk is read; `app` is a
// reference and has to outlive the task's start.
uikit::Task<void> missing_items_task(uikit::App& app, PlacesLink link, std::uint64_t id,
                                     std::vector<stdfs::path> items) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = app.background().spawn([items = std::move(items)] { return check_missing_items(items); });
    std::set<stdfs::path> missing = co_await job;
    link.update([&](PlacesRecord&, uikit::Ctx<PlacesRecord>& cx) {
        cx.emit(PlacesEvent{places_event::MissingItemsChecked{id, std::move(missing)}});
    });
}

// In the form the icon is just remembered until the workspace is created; for an existing
// workspace it is stored at once. `choose_colour` works the same way.
void choose_icon(PlacesHost& host, fs::Icon icon) {
    WorkspaceManagerState* m = manager_state(host);
    if (!m) return;
    if (m->new_color) {
        m->new_icon = icon;
        host.notify();
        return;
    }
    if (!m->selected) return;
    WorkspaceList next = workspace_list();
    Workspace* workspace = next.find(*m->selected);
    // No icon counts as Stack, so picking Stack for a workspace without one is no change and
    // stores nothing.
    if (!workspace || workspace->icon.value_or(fs::Icon::Stack) == icon) return;
    // "stack" is the default look, kept as no icon at all.
    workspace->icon = icon == fs::Icon::Stack ? std::nullopt : std::optional<fs::Icon>(icon);
    store_workspaces(host, std::move(next), workspace_restyled_text(host.catalog(), workspace->id));
}

void choose_colour(PlacesHost& host, TagColor color) {
    WorkspaceManagerState* m = manager_state(host);
    if (!m) return;
    if (m->new_color) {
        // `TagColor::none` is a value here too: the optional stays set, so the dialog remains in
        // the form.
        m->new_color = color;
        host.notify();
        return;
    }
    if (!m->selected) return;
    WorkspaceList next = workspace_list();
    Workspace* workspace = next.find(*m->selected);
    if (!workspace || workspace->color == color) return;
    workspace->color = color;
    store_workspaces(host, std::move(next), workspace_restyled_text(host.catalog(), workspace->id));
}

void confirm_delete(PlacesHost& host) {
    WorkspaceManagerState* m = manager_state(host);
    if (!m || !m->selected) return;
    const auto& list = workspace_list().list;
    const auto found = std::ranges::find(list, *m->selected, &Workspace::id);
    if (found == list.end()) return;
    // Position, name and id are copied out now, because `found` points into the list that the
    // deletion changes.
    const auto position = static_cast<std::size_t>(found - list.begin());
    std::string name = found->name;
    const std::uint64_t id = found->id;
    m->delete_pending.reset();
    delete_workspace(host, id);

    // Fetched again, since the deletion may have taken the dialog out of the slot.
    m = manager_state(host);
    if (!m) return;
    // The one that followed takes its place, else the one before it, else the form.
    const auto& after = workspace_list().list;
    // With A, B, C, deleting B at 1 selects C, now at 1. Deleting C at 2 finds two left and
    // selects B at 1. Deleting the sole workspace leaves `next` empty and leads to the form.
    std::optional<std::uint64_t> next;
    if (position < after.size())
        next = after[position].id;
    else if (position > 0 && position - 1 < after.size())
        next = after[position - 1].id;
    // Has to run before `new_color` is set below, because it resets that field and would end the
    // form again.
    show_in_editor(*m, next);
    m->new_icon.reset();
    if (!next) {
        m->new_color = TagColor::none;
        // The form for a new workspace starts empty, however it was reached.
        set_field_text(host, *m, "");
    }
    // Set after the editor has moved on, and taken back by `undo_in_manager`.
    m->deleted_name = std::move(name);
    host.notify();
}

// Fills in the form and stores nothing; the workspace is made when the user confirms. A row
// outside the table is ignored.
void take_suggestion(PlacesHost& host, std::size_t row) {
    if (row >= kWorkspaceSuggestions.size()) return;
    WorkspaceManagerState* m = manager_state(host);
    if (!m) return;
    const WorkspaceSuggestion& suggestion = kWorkspaceSuggestions[row];
    m->new_color = suggestion.color;
    m->new_icon = suggestion.icon;
    m->name_missing = false;
    set_field_text(host, *m, settings::copy_text(host.catalog(), "workspaces", suggestion.key));
    host.notify();
}

// Goes back to the first workspace. With an empty list there is none to show, so the form stays.
void cancel_new_form(PlacesHost& host) {
    WorkspaceManagerState* m = manager_state(host);
    const auto& list = workspace_list().list;
    if (m && !list.empty()) show_in_editor(*m, list.front().id);
    host.notify();
}

void undo_in_manager(PlacesHost& host) {
    host.record().effects.undo_last(host);
    // The undone step may have changed a name or a set of items, so both marks are emptied and the
    // next sync reloads the field and repeats the check.
    if (WorkspaceManagerState* m = manager_state(host)) {
        m->deleted_name.reset();
        m->name_field_for.reset();
        m->missing_checked_for.reset();
    }
    host.notify();
}

// Something was added to or taken out of a workspace from the manager: its check runs again.
void items_changed(PlacesHost& host) {
    if (WorkspaceManagerState* m = manager_state(host)) m->missing_checked_for.reset();
}

// Wraps a handler that has no use for the click itself but may need the window from the event
// context. It is `mutable` so that the stored callable can be called as non-const.
template <typename F>
ManagerClick window_click(const PlacesLink& link, F fn) {
    return places_listener(link, [fn = std::move(fn)](PlacesHost& host, const uikit::ClickEvent&,
                                                      uikit::EventCx& ecx) mutable { fn(host, ecx); });
}

}  // namespace

// The payload's state is complete here, where the slot frees it.
void WorkspaceManagerStateDeleter::operator()(WorkspaceManagerState* state) const {
    delete state;
}

WorkspaceManagerState* manager_state(PlacesHost& host) {
    // Null when the slot is empty or holds another dialog. The pointer lasts as long as the dialog
    // does, so don't keep it across a call that can close or replace the manager.
    WorkspaceManager* manager = host.dialog<WorkspaceManager>();
    return manager ? manager->state.get() : nullptr;
}

// ---- Opening, closing and the selection.

void open_workspace_manager(PlacesHost& host, std::optional<std::uint64_t> id, uikit::Window& ui) {
    const WorkspaceList& workspaces = workspace_list();
    // The order of choice is the id asked for, the workspace shown in the window, then the first
    // in the list. An id that no longer exists is treated like no id, and an empty list opens the
    // form.
    const Workspace* chosen = id ? workspaces.find(*id) : nullptr;
    if (!chosen) {
        if (const auto shown = shown_workspace(host)) chosen = workspaces.find(*shown);
    }
    if (!chosen && !workspaces.list.empty()) chosen = &workspaces.list.front();

    auto state = std::unique_ptr<WorkspaceManagerState, WorkspaceManagerStateDeleter>(new WorkspaceManagerState);
    state->name_field =
        ui::components::new_text_input_with_text(host.app(), chosen ? std::string_view(chosen->name) : "");
    if (chosen) {
        state->selected = chosen->id;
        // The field was created with this name, so it is marked as loaded and the next sync does
        // not write it again. `missing_checked_for` stays unset, which lets that sync start the
        // check.
        state->name_field_for = chosen->id;
        state->loaded_name = chosen->name;
    } else {
        // A set optional is what turns the form on, even though the colour in it is none.
        state->new_color = TagColor::none;
    }
    // Copied before the state moves into the dialog; after that `state` is null.
    const uikit::Handle<ui::components::TextInput> field = state->name_field;
    host.show_dialog(WorkspaceManager{std::move(state)});
    ui::components::focus_search_input(ui, field);
    host.notify();
}

void close_workspace_manager(PlacesHost& host, uikit::Window& ui) {
    if (!manager_state(host)) return;
    // The typed name has to be saved first, as closing frees the state that holds the field.
    rename_workspace(host);
    close_manager(host, ui);
}

void step_manager_selection(PlacesHost& host, ManagerStep step, uikit::Window& ui) {
    const WorkspaceManagerState* m = manager_state(host);
    const auto& list = workspace_list().list;
    if (!m || list.empty()) return;
    const auto found = m->selected ? std::ranges::find(list, *m->selected, &Workspace::id) : list.end();
    std::size_t target = 0;
    // With nothing selected, down starts at the first workspace and up at the last.
    if (found == list.end()) {
        target = step == ManagerStep::down ? 0 : list.size() - 1;
    } else {
        const auto at = static_cast<std::size_t>(found - list.begin());
        // Stops at the ends instead of wrapping: in a list of three, down at 2 stays at 2 and up
        // at 0 stays at 0. The zero test keeps the unsigned index from wrapping.
        target = step == ManagerStep::down ? std::min(at + 1, list.size() - 1) : (at == 0 ? 0 : at - 1);
    }
    select_manager_workspace(host, list[target].id, ui);
}

void select_manager_workspace(PlacesHost& host, std::uint64_t id, uikit::Window& ui) {
    // Saves the name of the workspace being left, so it has to run while `selected` still names
    // that one. The state is read afterwards because storing may change the dialog.
    rename_workspace(host);
    WorkspaceManagerState* m = manager_state(host);
    if (!m) return;
    // An id that is gone leaves the editor as it is, and the field still gets the focus.
    if (workspace_list().find(id)) show_in_editor(*m, id);
    focus_field(ui, *m);
    host.notify();
}

// ---- The name field.

void confirm_manager_name(PlacesHost& host, bool super_held, uikit::Window& ui) {
    const WorkspaceManagerState* m = manager_state(host);
    if (!m) return;
    // In the form, confirming creates the workspace whether or not the super key is held.
    if (m->new_color) {
        create_workspace_in_manager(host, ui);
        return;
    }
    rename_workspace(host);
    if (super_held) open_selected_workspace(host, ui);
}

// Can be called before any change of selection, as it does nothing in the form, without a
// selection or for an unchanged name.
void rename_workspace(PlacesHost& host) {
    WorkspaceManagerState* m = manager_state(host);
    if (!m || m->new_color || !m->selected) return;
    const std::string typed = field_text(host, *m);
    // A view into `typed`, which therefore has to stay alive until the end of the function.
    const std::string_view trimmed = unicode::trim_white_space(typed);
    WorkspaceList next = workspace_list();
    const Workspace* workspace = next.find(*m->selected);
    if (!workspace) return;
    if (trimmed.empty()) {
        // An empty name is not reported here; the field just gets the stored name back.
        set_field_text(host, *m, workspace->name);
        return;
    }
    // Stops here so that merely moving between workspaces stores nothing and shows no message.
    if (trimmed == workspace->name) return;
    if (set_workspace_name(next.list, workspace->id, trimmed) != NameChange::done) return;
    // Noted before storing, so that a sync finds the new name already loaded and leaves the field
    // alone. After the store `m` may no longer be valid.
    m->loaded_name = std::string(trimmed);
    store_workspaces(host, std::move(next), echo_with_item(host.catalog(), "workspace_renamed", trimmed));
}

void show_new_workspace_form(PlacesHost& host, uikit::Window& ui) {
    // Comes before `new_color` is set, because in the form `rename_workspace` returns at once and
    // the typed name would be lost.
    rename_workspace(host);
    WorkspaceManagerState* m = manager_state(host);
    if (!m) return;
    m->selected.reset();
    m->name_field_for.reset();
    m->new_color = TagColor::none;
    m->new_icon.reset();
    m->name_missing = false;
    set_field_text(host, *m, "");
    focus_field(ui, *m);
    host.notify();
}

void create_workspace_in_manager(PlacesHost& host, uikit::Window& ui) {
    WorkspaceManagerState* m = manager_state(host);
    if (!m || !m->new_color) return;
    const std::string typed = field_text(host, *m);
    const std::string name(unicode::trim_white_space(typed));
    WorkspaceList next = workspace_list();
    // Works on a copy of the list. A name that is empty after trimming gives no id, so the copy is
    // dropped, the form stays open and `name_missing` marks the field.
    const auto id = push_workspace(next, name);
    if (!id) {
        m->name_missing = true;
        host.notify();
        return;
    }
    // The id was just pushed into `next`, so the lookup cannot come back empty.
    Workspace& made = *next.find(*id);
    made.color = *m->new_color;
    // Stack is the default look, kept as no icon at all.
    if (m->new_icon != fs::Icon::Stack) made.icon = m->new_icon;
    store_workspaces(host, std::move(next), echo_with_item(host.catalog(), "workspace_created", name));

    // The state used above may have gone with the store; without a dialog the workspace still
    // exists and just the editor steps are skipped.
    m = manager_state(host);
    if (!m) return;
    show_in_editor(*m, *id);
    // Set after `show_in_editor`, which empties this mark. The field already holds the name, so
    // the sync need not load it.
    m->name_field_for = *id;
    m->last_created = *id;
    m->loaded_name = name;
    ++m->created_count;
    focus_field(ui, *m);
    host.notify();
}

void open_selected_workspace(PlacesHost& host, uikit::Window& ui) {
    const WorkspaceManagerState* m = manager_state(host);
    if (!m || !m->selected) return;
    // Copied because closing frees the state. The name is saved before that, and the workspace
    // opens once the dialog is out of the way.
    const std::uint64_t id = *m->selected;
    rename_workspace(host);
    close_manager(host, ui);
    open_workspace(host, id);
}

// Reads the name from the stored list. A change of look leaves the name alone, so it makes no
// difference that callers build this text around the time of the store. An unknown id gives an
// empty name.
std::string workspace_restyled_text(const settings::CopyCatalog& catalog, std::uint64_t id) {
    const Workspace* workspace = workspace_list().find(id);
    return echo_with_item(catalog, "workspace_restyled", workspace ? std::string_view(workspace->name) : "");
}

// ---- Items no longer on disk.

std::set<stdfs::path> check_missing_items(const std::vector<stdfs::path>& paths) {
    std::set<stdfs::path> missing;
    for (const stdfs::path& path : paths) {
        struct stat info {};
        // `lstat` looks at the link itself, so a link whose target is gone is not missing. An item
        // that cannot be looked up for another reason does count as missing.
        if (::lstat(path.c_str(), &info) != 0) missing.insert(path);
    }
    return missing;
}

void apply_missing_items(PlacesHost& host, std::uint64_t id, std::set<stdfs::path> missing) {
    WorkspaceManagerState* m = manager_state(host);
    // Drops a result that arrives after the user has moved to another workspace, or to none, since
    // the comparison also fails for an empty optional.
    if (!m || m->selected != id) return;
    m->missing = std::move(missing);
    host.notify();
}

void sync_workspace_manager(PlacesHost& host) {
    WorkspaceManagerState* m = manager_state(host);
    if (!m) return;
    const WorkspaceList& workspaces = workspace_list();
    // The selected workspace can disappear without a click in the dialog's own delete, for example
    // when its creation is undone.
    if (m->selected && !workspaces.find(*m->selected)) {
        m->selected.reset();
        m->name_field_for.reset();
    }
    // Picks the first workspace, or opens the form if there is none. Past the return below,
    // `selected` is therefore set and in the list, which is why the lookup after it needs no null
    // check.
    if (!m->new_color && !m->selected) {
        if (!workspaces.list.empty()) {
            show_in_editor(*m, workspaces.list.front().id);
        } else {
            m->new_color = TagColor::none;
            m->new_icon.reset();
            set_field_text(host, *m, "");
        }
    }
    if (m->new_color) return;

    const Workspace* workspace = workspaces.find(*m->selected);
    // Reloads for another workspace or for a stored name that changed elsewhere. It compares with
    // `loaded_name` and not with the field, so text the user is still typing is not overwritten.
    if (m->name_field_for != m->selected || m->loaded_name != workspace->name) {
        m->name_field_for = m->selected;
        m->loaded_name = workspace->name;
        set_field_text(host, *m, workspace->name);
    }

    if (m->missing_checked_for == m->selected) return;
    // Marked before the task starts, so further syncs during the check do not start a second one.
    // Emptying the mark is how other methods ask for a new check.
    m->missing_checked_for = m->selected;
    uikit::App& app = host.app();
    missing_items_task(app, host.link(), workspace->id, workspace->items).start_on(app.foreground()).detach();
}

// ---- Drawing and listeners.

uikit::Box workspace_manager_button(uikit::ElementId id) {
    uikit::Box button;
    button.id(std::move(id))
        .role(uikit::Role::Button)
        .flex_row()
        .items_center()
        .h(uikit::px(32))
        .padding_x(uikit::rem(1))
        .rounded(6)  // 0.375 rem
        .font_family("Inter")
        .text_size(uikit::rem(0.8125f))
        .font_weight(400)
        .line_height(uikit::rem(1.125f))
        .cursor(uikit::CursorStyle::PointingHand);
    return button;
}

ManagerClick manager_select_click(const PlacesLink& link, std::uint64_t id) {
    return window_click(
        link, [id](PlacesHost& host, uikit::EventCx& ecx) { select_manager_workspace(host, id, ecx.window()); });
}

// The target id is fixed when the listener is made, so a drop can go to a workspace other than the
// selected one. The check is requested again in either case.
ManagerItemsDrop manager_items_drop(const PlacesLink& link, std::uint64_t id) {
    return places_drop_listener(
        link, [id](PlacesHost& host, const scan::DraggedItems& drag, uikit::Modifiers, uikit::EventCx&) {
            if (!drag.items) return;
            const std::vector<stdfs::path> paths = *drag.items;
            add_to_workspace(host, id, paths);
            items_changed(host);
        });
}

// Files dragged in from outside the application take the same route as items dragged within it.
ManagerFilesDrop manager_files_drop(const PlacesLink& link, std::uint64_t id) {
    return places_drop_listener(
        link, [id](PlacesHost& host, const uikit::ExternalPaths& dropped, uikit::Modifiers, uikit::EventCx&) {
            add_to_workspace(host, id, dropped.paths);
            items_changed(host);
        });
}

// Both numbers are positions in the list, not ids: `drag.index` is where the workspace was picked
// up and `to` is where it should end up.
ManagerWorkspaceDrop manager_workspace_drop(const PlacesLink& link, std::size_t to) {
    return places_drop_listener(link, [to](PlacesHost& host, const scan::WorkspaceDrag& drag, uikit::Modifiers,
                                           uikit::EventCx&) { move_workspace(host, drag.index, to); });
}

ManagerClick manager_undo_click(const PlacesLink& link) {
    return window_click(link, [](PlacesHost& host, uikit::EventCx&) { undo_in_manager(host); });
}

ManagerClick manager_icon_click(const PlacesLink& link, fs::Icon icon) {
    return window_click(link, [icon](PlacesHost& host, uikit::EventCx&) { choose_icon(host, icon); });
}

ManagerClick manager_colour_click(const PlacesLink& link, TagColor color) {
    return window_click(link, [color](PlacesHost& host, uikit::EventCx&) { choose_colour(host, color); });
}

// Only opens the question, by noting the id it is about; nothing is deleted yet. Without a
// selection the empty value is copied and no question opens.
ManagerClick manager_delete_click(const PlacesLink& link) {
    return window_click(link, [](PlacesHost& host, uikit::EventCx&) {
        WorkspaceManagerState* m = manager_state(host);
        if (!m) return;
        m->delete_pending = m->selected;
        host.notify();
    });
}

ManagerClick manager_delete_keep_click(const PlacesLink& link) {
    return window_click(link, [](PlacesHost& host, uikit::EventCx&) {
        WorkspaceManagerState* m = manager_state(host);
        if (!m) return;
        m->delete_pending.reset();
        host.notify();
    });
}

// The deletion goes by `selected`. `show_in_editor` drops an open question when the selection
// changes, so a question cannot carry over to the next workspace.
ManagerClick manager_delete_confirm_click(const PlacesLink& link) {
    return window_click(link, [](PlacesHost& host, uikit::EventCx&) { confirm_delete(host); });
}

ManagerClick manager_open_click(const PlacesLink& link) {
    return window_click(link, [](PlacesHost& host, uikit::EventCx& ecx) {
        rename_workspace(host);
        open_selected_workspace(host, ecx.window());
    });
}

// With nothing selected the click does nothing. The dialog stays open while the folder picker is
// shown.
ManagerClick manager_export_click(const PlacesLink& link) {
    return window_click(link, [](PlacesHost& host, uikit::EventCx&) {
        const WorkspaceManagerState* m = manager_state(host);
        if (m && m->selected) ask_export_workspace(host, *m->selected);
    });
}

ManagerClick manager_new_click(const PlacesLink& link) {
    return window_click(link,
                        [](PlacesHost& host, uikit::EventCx& ecx) { show_new_workspace_form(host, ecx.window()); });
}

ManagerClick manager_close_click(const PlacesLink& link) {
    return window_click(link,
                        [](PlacesHost& host, uikit::EventCx& ecx) { close_workspace_manager(host, ecx.window()); });
}

ManagerClick manager_suggestion_click(const PlacesLink& link, std::size_t row) {
    return window_click(link, [row](PlacesHost& host, uikit::EventCx&) { take_suggestion(host, row); });
}

ManagerClick manager_cancel_new_click(const PlacesLink& link) {
    return window_click(link, [](PlacesHost& host, uikit::EventCx&) { cancel_new_form(host); });
}

ManagerClick manager_create_click(const PlacesLink& link) {
    return window_click(link,
                        [](PlacesHost& host, uikit::EventCx& ecx) { create_workspace_in_manager(host, ecx.window()); });
}

// Saves the name and closes the dialog before the folder is shown, so the manager no longer holds
// the slot by then. The path is kept by value, as the listener outlives the drawing that made it.
ManagerClick manager_item_click(const PlacesLink& link, stdfs::path item) {
    return window_click(link, [item = std::move(item)](PlacesHost& host, uikit::EventCx& ecx) {
        rename_workspace(host);
        close_manager(host, ecx.window());
        host.reveal_in_folder(item);
        // The tabs keep their own note that a redraw is due; taking it here turns it into a
        // notification for the window.
        if (host.tabs().take_redraw()) host.notify();
    });
}

ManagerClick manager_item_remove_click(const PlacesLink& link, stdfs::path item) {
    return window_click(link, [item = std::move(item)](PlacesHost& host, uikit::EventCx& ecx) {
        // The remove button sits inside the item, whose own click would reveal it.
        ecx.stop_propagation();
        const WorkspaceManagerState* m = manager_state(host);
        // Propagation is already stopped at this point, so even a click that removes nothing does
        // not reach the item below.
        if (!m || !m->selected) return;
        remove_from_workspace(host, *m->selected, {item});
        items_changed(host);
    });
}

// The event's distance is not used: a wheel event that arrives here just tells the host to hold
// back its swipe.
uikit::Listener<uikit::ScrollWheelEvent> manager_strip_wheel(const PlacesLink& link) {
    return places_listener(
        link, [](PlacesHost& host, const uikit::ScrollWheelEvent&, uikit::EventCx&) { host.block_swipe(); });
}

}  // namespace quillon::app::places
