#include "app/window/keys/key_routing.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/ai/assistant_record.h"
#include "app/ai/panel.h"
#include "app/ai/provider_form/form.h"
#include "app/browse/browse_record.h"
#include "app/browse/info_card.h"
#include "app/desktop/desktop_record.h"
#include "app/files/batch_rename_job.h"
#include "app/files/dnd.h"
#include "app/files/files_record.h"
#include "app/files/metadata_dialog.h"
#include "app/files/rename.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/tag_picker.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspace_view.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/settings/command_ids.h"
#include "app/settings/keybindings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/actions.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/commands/palette.h"
#include "app/window/dialogs/dialog_keys.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/keys/shortcut_editing.h"
#include "app/window/keys/shortcut_map_state.h"
#include "app/window/modal.h"
#include "app/window/panes/quick_view_state.h"
#include "app/window/panes/swipe.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/settings_page.h"
#include "app/window/state.h"
#include "app/window/window_listeners.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/frame/window.h"

namespace quillon::app::window::keys {
namespace {

using settings::CommandFrom;
using settings::CommandId;

// The lookup while typing: the search field's keys, then the window's.
std::optional<CommandId> text_lookup(const QuillonWindow& w, const uikit::KeyDownEvent& key) {
    return settings::binding_for(w.bindings, key.key, key.modifiers, true);
}
// The lookup over the file list: the window's keys, then the list's.
std::optional<CommandId> list_lookup(const QuillonWindow& w, const uikit::KeyDownEvent& key) {
    return settings::binding_for(w.bindings, key.key, key.modifiers, false);
}

bool no_modifiers(const uikit::Modifiers& m) {
    return !m.ctrl && !m.alt && !m.shift && !m.platform && !m.function;
}

void redraw(QuillonWindow& w, KeyWindowCx& cx) {
    w.take_redraw();
    cx.notify();
}

void clear_space_peek(QuillonWindow& w) {
    w.browse->quick_view.space_peek = {};
}

bool input_focused(uikit::App& app, const uikit::Handle<ui::components::TextInput>& input,
                   const uikit::Window& window) {
    return input.is_valid() && app.read(input).focus_handle.is_focused(window);
}

// Whether the settings page is open and its search field has the keyboard.
bool settings_search_has_focus(const QuillonWindow& w, const uikit::Window& window, KeyWindowCx& cx) {
    const std::optional<uikit::FocusId> focused = window.focused();
    return w.settings_open && focused && w.settings_page->search.is_valid() &&
           cx.app().read(w.settings_page->search).focus_handle.id() == *focused;
}

// Whether the assistant panel's text inputs or its chat view hold the keyboard.
bool chat_has_focus(const QuillonWindow& w, const uikit::Window& window, KeyWindowCx& cx) {
    const std::optional<uikit::FocusId> focused = window.focused();
    return ai::text_field_focus_check(*w.assistant, focused, cx.app()).has_value() ||
           ai::ai_panel_has_focus(*w.assistant, focused, cx.app());
}

// Whether a text field holds the keyboard: an inline editor, a dialog's field, the search
// field, the settings filter or a terminal. The tour's card takes no key from them.
bool typing(const QuillonWindow& w, const uikit::Window& window, KeyWindowCx& cx) {
    return hosts::tour_card_waits(w) || settings_search_has_focus(w, window, cx) ||
           desktop::find_terminal_view(w.desktop->terminal_panel.terminals, window.focused(), cx.app()) != nullptr;
}

// A key for an inline editor or a dialog's input that no key of its own claimed: the
// search field's text-editing commands act on the focused input.
bool run_text_edit(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, KeyWindowCx& cx) {
    const std::optional<CommandId> command = text_lookup(w, key);
    return command && commands::dispatch_command(w, *command, CommandFrom::key_in_dialog, window, cx);
}

// A key typed in a text field that is not the search field: only the commands that touch
// no file, looked up as while typing.
void run_pass_through(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, KeyWindowCx& cx) {
    if (const std::optional<CommandId> command = text_lookup(w, key))
        commands::dispatch_command(w, *command, CommandFrom::key_typing, window, cx);
}

// The keys of the open dialog: its own keys first, then Enter and Escape as the dialog
// host gives them, then the text-editing keys of its focused input. Answers whether the
// key was used.
bool dialog_keys(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, KeyWindowCx& cx) {
    const ModalKind kind = w.modal->kind();
    const uikit::Modifiers& m = key.modifiers;
    if (kind == ModalKind::AiSheet && ai::provider_form::form_list_key(hosts::ai_host(w, cx).ref(), key)) return true;

    const std::string& name = key.key;
    if (kind == ModalKind::BatchRename && (m.ctrl || m.platform) && (name == "1" || name == "2" || name == "3")) {
        files::focus_form_field(hosts::files_host(w).ref(), static_cast<std::size_t>(name[0] - '1'), window);
        return true;
    }
    if (kind == ModalKind::WorkspaceManager && m.platform && name == "n") {
        places::show_new_workspace_form(app::window::hosts::places_host(w, cx).ref(), window);
        return true;
    }
    if (name == "up" || name == "down") {
        const bool down = name == "down";
        switch (kind) {
            case ModalKind::CommandPalette:
                commands::palette_step(w, down ? commands::PaletteStep::down : commands::PaletteStep::up, cx);
                return true;
            case ModalKind::WorkspaceManager:
                places::step_manager_selection(app::window::hosts::places_host(w, cx).ref(),
                                               down ? places::ManagerStep::down : places::ManagerStep::up, window);
                return true;
            case ModalKind::TagPicker:
                places::tag_picker_step(app::window::hosts::places_host(w, cx).ref(), down);
                return true;
            case ModalKind::BatchRename:
                if (!m.alt) break;
                files::move_batch_row(hosts::files_host(w).ref(), down);
                return true;
            default:
                break;
        }
    } else if (name == "enter") {
        switch (kind) {
            // Plain Enter never confirms the rewrite of the files' metadata.
            case ModalKind::EditInfo:
                if (!m.platform && files::edit_info_confirming(app::window::hosts::files_host(w).ref())) return true;
                break;
            case ModalKind::WorkspaceManager:
                places::confirm_manager_name(app::window::hosts::places_host(w, cx).ref(), m.platform, window);
                return true;
            case ModalKind::TagPicker:
                places::tag_picker_confirm(app::window::hosts::places_host(w, cx).ref(), std::nullopt, window);
                return true;
            case ModalKind::CommandPalette:
                commands::palette_confirm(w, std::nullopt, window, cx);
                return true;
            default:
                break;
        }
        return dialogs::dialog_key(w, key, window, cx);
    } else if (name == "escape") {
        if (kind == ModalKind::WorkspaceManager) {
            places::close_workspace_manager(app::window::hosts::places_host(w, cx).ref(), window);
            return true;
        }
        return dialogs::dialog_key(w, key, window, cx);
    }
    // The shortcut map's own key closes it again.
    if (kind == ModalKind::ShortcutMap && text_lookup(w, key) == CommandId::shortcut_map) {
        toggle_shortcut_map(w, window, cx);
        return true;
    }
    if (dialogs::dialog_key(w, key, window, cx)) return true;
    return commands::focus_target(w) && run_text_edit(w, key, window, cx);
}

// The three inline editors: Enter commits, Escape drops, the text-editing keys edit.
// Answers whether an editor was open.
bool inline_editor_keys(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, KeyWindowCx& cx) {
    using Step = void (*)(QuillonWindow&, uikit::Window&, KeyWindowCx&);
    Step commit = nullptr;
    Step cancel = nullptr;
    if (w.places->sidebar.workspace_rename) {
        commit = [](QuillonWindow& win, uikit::Window& ui, KeyWindowCx& wcx) {
            places::commit_sidebar_workspace_rename(hosts::places_host(win, wcx).ref(), ui);
        };
        cancel = [](QuillonWindow& win, uikit::Window& ui, KeyWindowCx& wcx) {
            places::cancel_sidebar_workspace_rename(hosts::places_host(win, wcx).ref(), ui);
        };
    } else if (places::place_rename_focus(*w.places, w).has_value()) {
        commit = [](QuillonWindow& win, uikit::Window& ui, KeyWindowCx& wcx) {
            places::apply_place_alias(hosts::places_host(win, wcx).ref(), ui);
        };
        cancel = [](QuillonWindow& win, uikit::Window& ui, KeyWindowCx& wcx) {
            places::cancel_place_rename(hosts::places_host(win, wcx).ref(), ui);
        };
    } else if (w.tab.rename_field.has_value()) {
        commit = [](QuillonWindow& win, uikit::Window& ui, KeyWindowCx&) {
            files::commit_rename(hosts::files_host(win).ref(), ui);
        };
        cancel = [](QuillonWindow& win, uikit::Window& ui, KeyWindowCx&) {
            files::cancel_rename(hosts::files_host(win).ref(), ui);
        };
    } else {
        return false;
    }
    if (key.key == "enter")
        commit(w, window, cx);
    else if (key.key == "escape")
        cancel(w, window, cx);
    else
        run_text_edit(w, key, window, cx);
    return true;
}

}  // namespace

void on_key_down(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::EventCx& event, uikit::Window& window,
                 KeyWindowCx& cx) {
    const uikit::Modifiers& m = key.modifiers;
    const std::string& name = key.key;

    // 1. The tour takes its keys even from the file list, unless a dialog or the jobs list
    // is open (the tour checks both) or a text field is being edited.
    if (w.tour->guide && !typing(w, window, cx) && w.tour->guide->handle_key(name)) {
        event.stop_propagation();
        redraw(w, cx);
        return;
    }

    // 2. A Ctrl or Super key with a binding is the window's: the framework's keymap must
    // not run it a second time.
    if ((m.ctrl || m.platform) && (text_lookup(w, key) || list_lookup(w, key))) event.stop_propagation();

    // 3. A focused terminal takes every key; its bound ones become terminal commands.
    if (const auto terminal =
            desktop::find_terminal_view(w.desktop->terminal_panel.terminals, window.focused(), cx.app())) {
        if (const std::optional<CommandId> command = list_lookup(w, key))
            commands::dispatch_command(w, *command, CommandFrom::key_in_terminal, window, cx);
        return;
    }

    // 4. The shortcut recorder, while the keyboard page is shown: it takes every key.
    if (window::keys::shortcut_recording(w)) {
        window::keys::record_shortcut_key(w, key, cx);
        event.stop_propagation();
        redraw(w, cx);
        return;
    }

    const std::optional<uikit::FocusHandle> target = commands::focus_target(w);

    // 5. Escape hides the assistant panel, before the quick view or the info card.
    if (name == "escape" && w.assistant->panel_open && w.modal->empty() && !target) {
        ai::toggle_ai_panel(hosts::ai_host(w, cx).ref(), window);
        redraw(w, cx);
        return;
    }

    // 6. Escape closes the quick view.
    if (name == "escape" && panes::quick_view_open(w)) {
        panes::close_quick_view(w);
        clear_space_peek(w);
        redraw(w, cx);
        return;
    }

    // 7. The info card's keys.
    if (browse::info_card_key(app::window::hosts::browse_host(w).ref(), key)) {
        redraw(w, cx);
        return;
    }

    // 8. A held Space only marks the hold, so that its release closes what it opened.
    if (name == "space" && key.is_repeat && !target) {
        if (w.browse->quick_view.space_peek.space_down) w.browse->quick_view.space_peek.space_held = true;
        event.stop_propagation();
        return;
    }

    // 9. Tab completes in the palette.
    if (name == "tab" && !m.shift && w.modal->kind() == ModalKind::CommandPalette) {
        commands::palette_complete(w, cx);
        event.stop_propagation();
        redraw(w, cx);
        return;
    }

    // 10. Tab moves the focus, by the framework's traversal after this listener; beside an
    // open rename field it does nothing.
    if (name == "tab" && !m.ctrl && !m.alt && !m.platform) {
        if (w.tab.rename_field.has_value()) {
            event.stop_propagation();
            return;
        }
        w.search_field->active = false;
        redraw(w, cx);
        return;
    }

    // 11. The open dialog.
    if (w.modal->holds_dialog()) {
        if (dialog_keys(w, key, window, cx)) event.stop_propagation();
        redraw(w, cx);
        return;
    }

    // 12. The assistant's text fields: only the window's pass-through commands.
    if (chat_has_focus(w, window, cx)) {
        run_pass_through(w, key, window, cx);
        redraw(w, cx);
        return;
    }

    // 13. The settings page's search field: the field's own listener emptied a query
    // already, so an Escape that comes here closes the page.
    if (settings_search_has_focus(w, window, cx)) {
        if (name == "escape")
            window::toggle_settings(w, window, cx);
        else
            run_pass_through(w, key, window, cx);
        redraw(w, cx);
        return;
    }

    // 14. Escape on the settings page: from the shortcut sub-page back to the page, from
    // the page back to the files.
    if (name == "escape" && w.settings_open && !w.tab.rename_field.has_value() &&
        !places::place_rename_focus(*w.places, w).has_value() && !w.search_field->active) {
        if (w.settings_page->shortcuts_editor_open) {
            window::leave_shortcuts_editor(w, cx);
            clear_space_peek(w);
        } else {
            window::toggle_settings(w, window, cx);
        }
        redraw(w, cx);
        return;
    }

    // 15 to 17. The inline editors: the sidebar's workspace rename, a place's alias, an
    // item's rename.
    if (inline_editor_keys(w, key, window, cx)) {
        redraw(w, cx);
        return;
    }

    // 18. The popup menu takes every key.
    if (w.modal->holds_menu()) {
        commands::menu_key(w, key, window, cx);
        event.stop_propagation();
        redraw(w, cx);
        return;
    }

    // 19. Escape closes the jobs list.
    if (name == "escape" && w.jobs->jobs_list_open) {
        w.jobs->jobs_list_open = false;
        clear_space_peek(w);
        redraw(w, cx);
        return;
    }

    // 20. Enter and Space on a focused button or row outside the list are that element's:
    // the framework clicks it after this listener.
    if (!w.search_field->active && !w.focus.is_focused(window) && (name == "enter" || name == "space") &&
        no_modifiers(m))
        return;

    // 21. Typed straight into the file list.
    if (commands::type_to_filter(w, key, window.focused(), cx)) {
        event.stop_propagation();
        return;
    }

    // 22. Page Up and Page Down move the list's cursor a page.
    if (!w.search_field->active && commands::page_key(w, key, cx)) {
        event.stop_propagation();
        redraw(w, cx);
        return;
    }

    // The Menu key and Shift+F10 open the context menu of the list's cursor item, or of
    // the folder, from the keyboard.
    if (!w.search_field->active && w.focus.is_focused(window) && commands::context_menu_key(w, key, window, cx)) {
        event.stop_propagation();
        redraw(w, cx);
        return;
    }

    // 23. The key bindings.
    const std::optional<CommandId> command = w.search_field->active ? text_lookup(w, key) : list_lookup(w, key);
    if (command) commands::dispatch_command(w, *command, CommandFrom::key, window, cx);
}

void on_key_up(QuillonWindow& w, const uikit::KeyUpEvent& key, KeyWindowCx& cx) {
    if (key.key != "space" || !w.browse->quick_view.space_peek.space_down) return;
    const bool held = w.browse->quick_view.space_peek.space_held;
    w.browse->quick_view.space_peek.space_down = false;
    w.browse->quick_view.space_peek.space_held = false;
    // A tap leaves the quick view open; a hold showed it only while Space was down.
    if (held && w.browse->quick_view.space_peek.opened_by_space) {
        panes::close_quick_view(w);
        w.browse->quick_view.space_peek.opened_by_space = false;
    }
    redraw(w, cx);
}

void save_dragged_sizes(QuillonWindow& w) {
    if (w.chrome->settings_save_pending) {
        w.chrome->settings_save_pending = false;
        // The drag changed the window's record as the pointer moved; the sizes it can
        // change go to the saved settings now, once.
        const settings::Settings& dragged = w.settings;
        settings::save_settings(w, [sidebar = dragged.sidebar_width, terminal = dragged.terminal_height,
                                    columns = dragged.column_widths](settings::Settings& s) {
            s.sidebar_width = sidebar;
            s.terminal_height = terminal;
            s.column_widths = columns;
        });
    }
}

void refocus_window(QuillonWindow& w, uikit::Window& window, KeyWindowCx& cx) {
    save_dragged_sizes(w);
    uikit::App& app = cx.app();
    const bool keep_focus = commands::focus_target(w) || w.modal->holds_menu() ||
                            desktop::find_terminal_view(w.desktop->terminal_panel.terminals, window.focused(), app) ||
                            input_focused(app, w.search_field->input, window) || chat_has_focus(w, window, cx) ||
                            settings_search_has_focus(w, window, cx) ||
                            (w.settings_open && w.settings_page->focus.contains_focused(window));
    if (!keep_focus) window.focus(w.focus);
    redraw(w, cx);
}

void watch_search_text(QuillonWindow& w, const std::string& text, KeyWindowCx& cx) {
    hosts::WindowSearchHost host(w);
    search::search_field_changed(host, text);
    redraw(w, cx);
}

void watch_settings_input(QuillonWindow& w, KeyWindowCx& cx) {
    w.settings_page->scroll.set_offset(0);
    redraw(w, cx);
}

void subscribe_text_inputs(QuillonWindow& w, KeyWindowCx& cx) {
    w.chrome->input_subscriptions[0] = cx.subscribe<ui::components::InputChanged>(
        w.search_field->input, [](QuillonWindow& self, const uikit::Handle<ui::components::TextInput>&,
                                  const ui::components::InputChanged& changed,
                                  KeyWindowCx& wcx) { watch_search_text(self, changed.text, wcx); });
    w.chrome->input_subscriptions[1] = cx.subscribe<ui::components::InputChanged>(
        w.settings_page->search,
        [](QuillonWindow& self, const uikit::Handle<ui::components::TextInput>&, const ui::components::InputChanged&,
           KeyWindowCx& wcx) { watch_settings_input(self, wcx); });
}

void attach_root_listeners(uikit::Box& root, KeyWindowCx& cx) {
    // A menu open while a field elsewhere holds the keyboard (the assistant's composer)
    // takes Escape before that field: the menu closes and the field keeps the keyboard, so
    // the next Escape is the field's own.
    root.capture_key_down(
        cx.listener([](QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::EventCx& event, KeyWindowCx& wcx) {
            uikit::Window& window = event.window();
            if (key.key != "escape" || !w.modal->holds_menu() || w.focus.is_focused(window)) return;
            const std::optional<uikit::FocusId> field = window.focused();
            commands::menu_key(w, key, window, wcx);
            if (field && !w.modal->holds_menu()) window.focus(uikit::FocusHandle(*field));
            event.stop_propagation();
            redraw(w, wcx);
        }));
    root.on_key_down(cx.listener([](QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::EventCx& event,
                                    KeyWindowCx& wcx) { on_key_down(w, key, event, event.window(), wcx); }))
        .on_modifiers_changed(cx.listener(
            [](QuillonWindow& w, const uikit::ModifiersChangedEvent& changed, uikit::EventCx&, KeyWindowCx& wcx) {
                browse::info_key_changed(app::window::hosts::browse_host(w).ref(), changed.modifiers.ctrl,
                                         changed.modifiers.alt);
                redraw(w, wcx);
            }))
        .on_key_up(cx.listener([](QuillonWindow& w, const uikit::KeyUpEvent& key, uikit::EventCx&, KeyWindowCx& wcx) {
            on_key_up(w, key, wcx);
        }))
        .on_mouse_up(uikit::MouseButton::Left,
                     cx.listener([](QuillonWindow& w, const uikit::MouseUpEvent&, uikit::EventCx& event,
                                    KeyWindowCx& wcx) { refocus_window(w, event.window(), wcx); }))
        // A drag of a column, sidebar or panel edge may end past the window's edge, where
        // the release reaches no element: its sizes are written all the same.
        .on_window_mouse_up(uikit::MouseButton::Left,
                            cx.listener([](QuillonWindow& w, const uikit::MouseUpEvent&, uikit::EventCx&,
                                           KeyWindowCx&) { save_dragged_sizes(w); }))
        .on_action<commands::CloseWindow>(
            cx.listener([](QuillonWindow& w, const commands::CloseWindow&, uikit::EventCx& event, KeyWindowCx& wcx) {
                on_close_window(w, event.window(), wcx);
            }))
        .on_action<commands::RunCommand>(
            cx.listener([](QuillonWindow& w, const commands::RunCommand& run, uikit::EventCx& event, KeyWindowCx& wcx) {
                commands::dispatch_command(w, run.command, CommandFrom::menu_bar, event.window(), wcx);
            }))
        .on_mouse_up(uikit::MouseButton::Back, cx.listener([](QuillonWindow& w, const uikit::MouseUpEvent&,
                                                              uikit::EventCx& event, KeyWindowCx& wcx) {
            history_button_released(w, HistoryButton::back, event, event.window(), wcx);
        }))
        .on_mouse_up(uikit::MouseButton::Forward, cx.listener([](QuillonWindow& w, const uikit::MouseUpEvent&,
                                                                 uikit::EventCx& event, KeyWindowCx& wcx) {
            history_button_released(w, HistoryButton::forward, event, event.window(), wcx);
        }))
        .on_scroll_wheel(cx.listener([](QuillonWindow& w, const uikit::ScrollWheelEvent& wheel, uikit::EventCx& event,
                                        KeyWindowCx& wcx) { panes::swipe_gesture(w, wheel, event.window(), wcx); }));
    for (const uikit::MouseButton button :
         {uikit::MouseButton::Left, uikit::MouseButton::Right, uikit::MouseButton::Middle, uikit::MouseButton::Back,
          uikit::MouseButton::Forward})
        root.capture_mouse_down(
            button, cx.listener([](QuillonWindow& w, const uikit::MouseDownEvent&, uikit::EventCx&, KeyWindowCx&) {
                files::clear_drag_marks(app::window::hosts::files_host(w).ref());
                // Every press starts without the jobs list's just-closed mark; the list's
                // press-outside listener runs after this one and sets it when this press closes
                // the list, for the jobs chip's click on the release, which comes after every
                // release listener.
                w.files->jobs_list.just_closed = false;
            }));
    root.on_drag_move<scan::DraggedItems>(
            cx.listener([](QuillonWindow& w, const uikit::DragMoveEvent<scan::DraggedItems>& moved,
                           uikit::EventCx& event, KeyWindowCx&) {
                items_drag_moved(w, moved.position, event.window());
                // Every move, over a pane or not: a tab chip of the title bar springs too,
                // and a pointer that left every target leaves nothing hovered.
                files::schedule_spring_update(app::window::hosts::files_host(w).ref(), moved.move, event.window());
            }))
        .on_action<commands::Minimize>(
            [](const commands::Minimize&, uikit::EventCx& event) { event.window().minimize(); })
        .on_action<commands::Zoom>([](const commands::Zoom&, uikit::EventCx& event) { event.window().zoom(); })
        .on_action<commands::Quit>(cx.listener([](QuillonWindow& w, const commands::Quit&, uikit::EventCx& event,
                                                  KeyWindowCx& wcx) { on_quit(w, event.window(), wcx); }));
}

}  // namespace quillon::app::window::keys
