#include "app/places/workspace_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "app/places/places_record.h"
#include "app/places/workspace_export.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "core/unicode.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using window::QuillonWindow;

std::string echo_with_item(const QuillonWindow& w, std::string_view key, std::string_view item) {
    return settings::fill_placeholder(settings::copy_text(w.catalog, "echo", key), "{item}", item);
}

std::string field_text(WindowCx& cx, const WorkspaceManagerState& m) {
    return m.name_field.is_valid() ? cx.app().read(m.name_field).text : std::string();
}

void set_field_text(WindowCx& cx, const WorkspaceManagerState& m, std::string_view text) {
    if (!m.name_field.is_valid()) return;
    cx.app().update(m.name_field, [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
        input.set_text(text, icx);
    });
}

void focus_field(uikit::Window& ui, const WorkspaceManagerState& m) {
    if (m.name_field.is_valid()) ui::components::focus_search_input(ui, m.name_field);
}

// The manager leaves the slot; the focus goes back to the window.
void close_manager(QuillonWindow& w, uikit::Window& ui, WindowCx& cx) {
    if (manager_state(w)) w.modal->clear();
    ui.focus(w.focus);
    cx.notify();
}

// The editor shows `id` from now on: no question, no form, a fresh check.
void show_in_editor(WorkspaceManagerState& m, std::optional<std::uint64_t> id) {
    // Another workspace's page starts at its top.
    if (m.selected != id) m.page_scroll.set_offset(0);
    m.selected = id;
    m.new_color.reset();
    m.name_missing = false;
    m.delete_pending.reset();
    m.name_field_for.reset();
    m.missing_checked_for.reset();
    m.missing.clear();
}

uikit::Task<void> missing_items_task(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak, std::uint64_t id,
                                     std::vector<stdfs::path> items) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = app.background().spawn([items = std::move(items)] { return check_missing_items(items); });
    std::set<stdfs::path> missing = co_await job;
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [&](QuillonWindow& w, WindowCx& cx) { apply_missing_items(w, id, std::move(missing), cx); });
}

void choose_icon(QuillonWindow& w, fs::Icon icon, WindowCx& cx) {
    WorkspaceManagerState* m = manager_state(w);
    if (!m) return;
    if (m->new_color) {
        m->new_icon = icon;
        cx.notify();
        return;
    }
    if (!m->selected) return;
    WorkspaceList next = workspace_list();
    Workspace* workspace = next.find(*m->selected);
    if (!workspace || workspace->icon.value_or(fs::Icon::Stack) == icon) return;
    // "stack" is the default look, kept as no icon at all.
    workspace->icon = icon == fs::Icon::Stack ? std::nullopt : std::optional<fs::Icon>(icon);
    store_workspaces(app::window::hosts::places_host(w, cx).ref(), std::move(next),
                     workspace_restyled_text(w, workspace->id));
}

void choose_colour(QuillonWindow& w, TagColor color, WindowCx& cx) {
    WorkspaceManagerState* m = manager_state(w);
    if (!m) return;
    if (m->new_color) {
        m->new_color = color;
        cx.notify();
        return;
    }
    if (!m->selected) return;
    WorkspaceList next = workspace_list();
    Workspace* workspace = next.find(*m->selected);
    if (!workspace || workspace->color == color) return;
    workspace->color = color;
    store_workspaces(app::window::hosts::places_host(w, cx).ref(), std::move(next),
                     workspace_restyled_text(w, workspace->id));
}

void confirm_delete(QuillonWindow& w, WindowCx& cx) {
    WorkspaceManagerState* m = manager_state(w);
    if (!m || !m->selected) return;
    const auto& list = workspace_list().list;
    const auto found = std::ranges::find(list, *m->selected, &Workspace::id);
    if (found == list.end()) return;
    const auto position = static_cast<std::size_t>(found - list.begin());
    std::string name = found->name;
    const std::uint64_t id = found->id;
    m->delete_pending.reset();
    delete_workspace(app::window::hosts::places_host(w, cx).ref(), id);

    m = manager_state(w);
    if (!m) return;
    // The one that followed takes its place, else the one before it, else the form.
    const auto& after = workspace_list().list;
    std::optional<std::uint64_t> next;
    if (position < after.size())
        next = after[position].id;
    else if (position > 0 && position - 1 < after.size())
        next = after[position - 1].id;
    show_in_editor(*m, next);
    m->new_icon.reset();
    if (!next) {
        m->new_color = TagColor::none;
        // The form for a new workspace starts empty, however it was reached.
        set_field_text(cx, *m, "");
    }
    m->deleted_name = std::move(name);
    cx.notify();
}

void take_suggestion(QuillonWindow& w, std::size_t row, WindowCx& cx) {
    if (row >= kWorkspaceSuggestions.size()) return;
    WorkspaceManagerState* m = manager_state(w);
    if (!m) return;
    const WorkspaceSuggestion& suggestion = kWorkspaceSuggestions[row];
    m->new_color = suggestion.color;
    m->new_icon = suggestion.icon;
    m->name_missing = false;
    set_field_text(cx, *m, settings::copy_text(w.catalog, "workspaces", suggestion.key));
    cx.notify();
}

void cancel_new_form(QuillonWindow& w, WindowCx& cx) {
    WorkspaceManagerState* m = manager_state(w);
    const auto& list = workspace_list().list;
    if (m && !list.empty()) show_in_editor(*m, list.front().id);
    cx.notify();
}

void undo_in_manager(QuillonWindow& w, WindowCx& cx) {
    w.places->effects.undo_last(w);
    if (WorkspaceManagerState* m = manager_state(w)) {
        m->deleted_name.reset();
        m->name_field_for.reset();
        m->missing_checked_for.reset();
    }
    cx.notify();
}

// Something was added to or taken out of a workspace from the manager: its check runs again.
void items_changed(QuillonWindow& w) {
    if (WorkspaceManagerState* m = manager_state(w)) m->missing_checked_for.reset();
}

template <typename F>
ManagerClick window_click(WindowCx& cx, F fn) {
    return cx.listener([fn = std::move(fn)](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx,
                                            WindowCx& wcx) mutable { fn(w, ecx, wcx); });
}

}  // namespace

// The payload's state is complete here, where the slot frees it.
void WorkspaceManagerStateDeleter::operator()(WorkspaceManagerState* state) const {
    delete state;
}

WorkspaceManagerState* manager_state(QuillonWindow& w) {
    window::WorkspaceManager* manager = w.modal->get<window::WorkspaceManager>();
    return manager ? manager->state.get() : nullptr;
}

const WorkspaceManagerState* manager_state(const QuillonWindow& w) {
    const window::WorkspaceManager* manager = w.modal->get<window::WorkspaceManager>();
    return manager ? manager->state.get() : nullptr;
}

// ---- Opening, closing and the selection.

void open_workspace_manager(QuillonWindow& w, std::optional<std::uint64_t> id, uikit::Window& ui, WindowCx& cx) {
    const WorkspaceList& workspaces = workspace_list();
    const Workspace* chosen = id ? workspaces.find(*id) : nullptr;
    if (!chosen) {
        if (const auto shown = shown_workspace(app::window::hosts::places_host(w).ref()))
            chosen = workspaces.find(*shown);
    }
    if (!chosen && !workspaces.list.empty()) chosen = &workspaces.list.front();

    auto state =
        std::unique_ptr<WorkspaceManagerState, window::WorkspaceManagerStateDeleter>(new WorkspaceManagerState);
    state->name_field =
        ui::components::new_text_input_with_text(cx.app(), chosen ? std::string_view(chosen->name) : "");
    if (chosen) {
        state->selected = chosen->id;
        state->name_field_for = chosen->id;
        state->loaded_name = chosen->name;
    } else {
        state->new_color = TagColor::none;
    }
    const uikit::Handle<ui::components::TextInput> field = state->name_field;
    *w.modal = window::WorkspaceManager{std::move(state)};
    ui::components::focus_search_input(ui, field);
    cx.notify();
}

void close_workspace_manager(QuillonWindow& w, uikit::Window& ui, WindowCx& cx) {
    if (!manager_state(w)) return;
    rename_workspace(w, cx);
    close_manager(w, ui, cx);
}

void step_manager_selection(QuillonWindow& w, ManagerStep step, uikit::Window& ui, WindowCx& cx) {
    const WorkspaceManagerState* m = manager_state(w);
    const auto& list = workspace_list().list;
    if (!m || list.empty()) return;
    const auto found = m->selected ? std::ranges::find(list, *m->selected, &Workspace::id) : list.end();
    std::size_t target = 0;
    if (found == list.end()) {
        target = step == ManagerStep::down ? 0 : list.size() - 1;
    } else {
        const auto at = static_cast<std::size_t>(found - list.begin());
        target = step == ManagerStep::down ? std::min(at + 1, list.size() - 1) : (at == 0 ? 0 : at - 1);
    }
    select_manager_workspace(w, list[target].id, ui, cx);
}

void select_manager_workspace(QuillonWindow& w, std::uint64_t id, uikit::Window& ui, WindowCx& cx) {
    rename_workspace(w, cx);
    WorkspaceManagerState* m = manager_state(w);
    if (!m) return;
    if (workspace_list().find(id)) show_in_editor(*m, id);
    focus_field(ui, *m);
    cx.notify();
}

// ---- The name field.

void confirm_manager_name(QuillonWindow& w, bool super_held, uikit::Window& ui, WindowCx& cx) {
    const WorkspaceManagerState* m = manager_state(w);
    if (!m) return;
    if (m->new_color) {
        create_workspace_in_manager(w, ui, cx);
        return;
    }
    rename_workspace(w, cx);
    if (super_held) open_selected_workspace(w, ui, cx);
}

void rename_workspace(QuillonWindow& w, WindowCx& cx) {
    WorkspaceManagerState* m = manager_state(w);
    if (!m || m->new_color || !m->selected) return;
    const std::string typed = field_text(cx, *m);
    const std::string_view trimmed = unicode::trim_white_space(typed);
    WorkspaceList next = workspace_list();
    const Workspace* workspace = next.find(*m->selected);
    if (!workspace) return;
    if (trimmed.empty()) {
        set_field_text(cx, *m, workspace->name);
        return;
    }
    if (trimmed == workspace->name) return;
    if (set_workspace_name(next.list, workspace->id, trimmed) != NameChange::done) return;
    m->loaded_name = std::string(trimmed);
    store_workspaces(app::window::hosts::places_host(w, cx).ref(), std::move(next),
                     echo_with_item(w, "workspace_renamed", trimmed));
}

void show_new_workspace_form(QuillonWindow& w, uikit::Window& ui, WindowCx& cx) {
    rename_workspace(w, cx);
    WorkspaceManagerState* m = manager_state(w);
    if (!m) return;
    m->selected.reset();
    m->name_field_for.reset();
    m->new_color = TagColor::none;
    m->new_icon.reset();
    m->name_missing = false;
    set_field_text(cx, *m, "");
    focus_field(ui, *m);
    cx.notify();
}

void create_workspace_in_manager(QuillonWindow& w, uikit::Window& ui, WindowCx& cx) {
    WorkspaceManagerState* m = manager_state(w);
    if (!m || !m->new_color) return;
    const std::string typed = field_text(cx, *m);
    const std::string name(unicode::trim_white_space(typed));
    WorkspaceList next = workspace_list();
    const auto id = push_workspace(next, name);
    if (!id) {
        m->name_missing = true;
        cx.notify();
        return;
    }
    Workspace& made = *next.find(*id);
    made.color = *m->new_color;
    // Stack is the default look, kept as no icon at all.
    if (m->new_icon != fs::Icon::Stack) made.icon = m->new_icon;
    store_workspaces(app::window::hosts::places_host(w, cx).ref(), std::move(next),
                     echo_with_item(w, "workspace_created", name));

    m = manager_state(w);
    if (!m) return;
    show_in_editor(*m, *id);
    m->name_field_for = *id;
    m->last_created = *id;
    m->loaded_name = name;
    ++m->created_count;
    focus_field(ui, *m);
    cx.notify();
}

void open_selected_workspace(QuillonWindow& w, uikit::Window& ui, WindowCx& cx) {
    const WorkspaceManagerState* m = manager_state(w);
    if (!m || !m->selected) return;
    const std::uint64_t id = *m->selected;
    rename_workspace(w, cx);
    close_manager(w, ui, cx);
    open_workspace(app::window::hosts::places_host(w, cx).ref(), id);
}

std::string workspace_restyled_text(const QuillonWindow& w, std::uint64_t id) {
    const Workspace* workspace = workspace_list().find(id);
    return echo_with_item(w, "workspace_restyled", workspace ? std::string_view(workspace->name) : "");
}

// ---- Items no longer on disk.

std::set<stdfs::path> check_missing_items(const std::vector<stdfs::path>& paths) {
    std::set<stdfs::path> missing;
    for (const stdfs::path& path : paths) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) missing.insert(path);
    }
    return missing;
}

void apply_missing_items(QuillonWindow& w, std::uint64_t id, std::set<stdfs::path> missing, WindowCx& cx) {
    WorkspaceManagerState* m = manager_state(w);
    if (!m || m->selected != id) return;
    m->missing = std::move(missing);
    cx.notify();
}

void sync_workspace_manager(QuillonWindow& w, WindowCx& cx) {
    WorkspaceManagerState* m = manager_state(w);
    if (!m) return;
    const WorkspaceList& workspaces = workspace_list();
    if (m->selected && !workspaces.find(*m->selected)) {
        m->selected.reset();
        m->name_field_for.reset();
    }
    if (!m->new_color && !m->selected) {
        if (!workspaces.list.empty()) {
            show_in_editor(*m, workspaces.list.front().id);
        } else {
            m->new_color = TagColor::none;
            m->new_icon.reset();
            set_field_text(cx, *m, "");
        }
    }
    if (m->new_color) return;

    const Workspace* workspace = workspaces.find(*m->selected);
    if (m->name_field_for != m->selected || m->loaded_name != workspace->name) {
        m->name_field_for = m->selected;
        m->loaded_name = workspace->name;
        set_field_text(cx, *m, workspace->name);
    }

    if (m->missing_checked_for == m->selected) return;
    m->missing_checked_for = m->selected;
    uikit::App& app = cx.app();
    missing_items_task(app, cx.weak_handle(), workspace->id, workspace->items).start_on(app.foreground()).detach();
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

ManagerClick manager_select_click(WindowCx& cx, std::uint64_t id) {
    return window_click(cx, [id](QuillonWindow& w, uikit::EventCx& ecx, WindowCx& wcx) {
        select_manager_workspace(w, id, ecx.window(), wcx);
    });
}

ManagerItemsDrop manager_items_drop(WindowCx& cx, std::uint64_t id) {
    return cx.drop_listener(
        [id](QuillonWindow& w, const scan::DraggedItems& drag, uikit::Modifiers, uikit::EventCx&, WindowCx& wcx) {
            if (!drag.items) return;
            const std::vector<stdfs::path> paths = *drag.items;
            add_to_workspace(app::window::hosts::places_host(w, wcx).ref(), id, paths);
            items_changed(w);
        });
}

ManagerFilesDrop manager_files_drop(WindowCx& cx, std::uint64_t id) {
    return cx.drop_listener(
        [id](QuillonWindow& w, const uikit::ExternalPaths& dropped, uikit::Modifiers, uikit::EventCx&, WindowCx& wcx) {
            add_to_workspace(app::window::hosts::places_host(w, wcx).ref(), id, dropped.paths);
            items_changed(w);
        });
}

ManagerWorkspaceDrop manager_workspace_drop(WindowCx& cx, std::size_t to) {
    return cx.drop_listener(
        [to](QuillonWindow& w, const scan::WorkspaceDrag& drag, uikit::Modifiers, uikit::EventCx&, WindowCx& wcx) {
            move_workspace(app::window::hosts::places_host(w, wcx).ref(), drag.index, to);
        });
}

ManagerClick manager_undo_click(WindowCx& cx) {
    return window_click(cx, [](QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) { undo_in_manager(w, wcx); });
}

ManagerClick manager_icon_click(WindowCx& cx, fs::Icon icon) {
    return window_click(cx, [icon](QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) { choose_icon(w, icon, wcx); });
}

ManagerClick manager_colour_click(WindowCx& cx, TagColor color) {
    return window_click(cx,
                        [color](QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) { choose_colour(w, color, wcx); });
}

ManagerClick manager_delete_click(WindowCx& cx) {
    return window_click(cx, [](QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) {
        WorkspaceManagerState* m = manager_state(w);
        if (!m) return;
        m->delete_pending = m->selected;
        wcx.notify();
    });
}

ManagerClick manager_delete_keep_click(WindowCx& cx) {
    return window_click(cx, [](QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) {
        WorkspaceManagerState* m = manager_state(w);
        if (!m) return;
        m->delete_pending.reset();
        wcx.notify();
    });
}

ManagerClick manager_delete_confirm_click(WindowCx& cx) {
    return window_click(cx, [](QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) { confirm_delete(w, wcx); });
}

ManagerClick manager_open_click(WindowCx& cx) {
    return window_click(cx, [](QuillonWindow& w, uikit::EventCx& ecx, WindowCx& wcx) {
        rename_workspace(w, wcx);
        open_selected_workspace(w, ecx.window(), wcx);
    });
}

ManagerClick manager_export_click(WindowCx& cx) {
    return window_click(cx, [](QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) {
        const WorkspaceManagerState* m = manager_state(w);
        if (m && m->selected) ask_export_workspace(app::window::hosts::places_host(w, wcx).ref(), *m->selected);
    });
}

ManagerClick manager_new_click(WindowCx& cx) {
    return window_click(cx, [](QuillonWindow& w, uikit::EventCx& ecx, WindowCx& wcx) {
        show_new_workspace_form(w, ecx.window(), wcx);
    });
}

ManagerClick manager_close_click(WindowCx& cx) {
    return window_click(cx, [](QuillonWindow& w, uikit::EventCx& ecx, WindowCx& wcx) {
        close_workspace_manager(w, ecx.window(), wcx);
    });
}

ManagerClick manager_suggestion_click(WindowCx& cx, std::size_t row) {
    return window_click(cx, [row](QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) { take_suggestion(w, row, wcx); });
}

ManagerClick manager_cancel_new_click(WindowCx& cx) {
    return window_click(cx, [](QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) { cancel_new_form(w, wcx); });
}

ManagerClick manager_create_click(WindowCx& cx) {
    return window_click(cx, [](QuillonWindow& w, uikit::EventCx& ecx, WindowCx& wcx) {
        create_workspace_in_manager(w, ecx.window(), wcx);
    });
}

ManagerClick manager_item_click(WindowCx& cx, stdfs::path item, RevealInFolder reveal) {
    return window_click(
        cx, [item = std::move(item), reveal = std::move(reveal)](QuillonWindow& w, uikit::EventCx& ecx, WindowCx& wcx) {
            rename_workspace(w, wcx);
            close_manager(w, ecx.window(), wcx);
            reveal(w, item);
            if (w.take_redraw()) wcx.notify();
        });
}

ManagerClick manager_item_remove_click(WindowCx& cx, stdfs::path item) {
    return window_click(cx, [item = std::move(item)](QuillonWindow& w, uikit::EventCx& ecx, WindowCx& wcx) {
        // The remove button sits inside the item, whose own click would reveal it.
        ecx.stop_propagation();
        const WorkspaceManagerState* m = manager_state(w);
        if (!m || !m->selected) return;
        remove_from_workspace(app::window::hosts::places_host(w, wcx).ref(), *m->selected, {item});
        items_changed(w);
    });
}

uikit::Listener<uikit::ScrollWheelEvent> manager_strip_wheel(WindowCx& cx) {
    return cx.listener([](QuillonWindow& w, const uikit::ScrollWheelEvent&, uikit::EventCx&, WindowCx&) {
        w.platform->swipe_blocked = true;
    });
}

}  // namespace quillon::app::places
