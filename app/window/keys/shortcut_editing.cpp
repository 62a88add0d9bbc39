/*
 * Turns a key press into an override in `w.settings.keys`, or into a notice that tells why it was
 * not stored. start_recording puts the action into `shortcut_editing`; the next press that is more
 * than a lone modifier takes it out and ends in a cancel, a clear, a notice or a stored override.
 * A conflict notice carries the action, the keys and the other action, which take_conflicting_keys
 * uses later. Overrides are changed before rebind_shortcuts runs, and redraw comes last.
 */
#include "app/window/keys/shortcut_editing.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/shortcuts/shortcut_recording.h"
#include "app/settings/shortcuts/shortcuts.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/keys/shortcut_map_state.h"
#include "app/window/state.h"
#include "core/log.h"

namespace quillon::app::window::keys {
namespace {

using Notice = settings::ShortcutNotice;

constexpr std::string_view kLog = "quillon::shortcuts";

void redraw(QuillonWindow& w, WindowCx& cx) {
    w.redraw();
    w.take_redraw();
    cx.notify();
}

// Shift counts too, so Shift+Escape is not plain: record_shortcut_key tries it as a shortcut
// instead of cancelling.
bool is_plain(const uikit::Modifiers& m) {
    return !m.ctrl && !m.alt && !m.shift && !m.platform && !m.function;
}

// A modifier pressed alone, or a key the platform could not name.
bool is_lone_modifier(std::string_view name) {
    return name.empty() || name == "alt" || name == "shift" || name == "control" || name == "platform" ||
           name == "function";
}

// The action's name is also the key of its label in the "shortcuts" section.
std::string action_label(const QuillonWindow& w, std::string_view action) {
    return settings::copy_text(w.catalog, "shortcuts", action);
}

void show_saved(QuillonWindow& w, std::string_view action, std::string_view keys) {
    const std::string text = settings::fill_placeholder(settings::copy_str(w.catalog, "shortcuts", "saved"), "{keys}",
                                                        settings::keystroke_label(keys));
    w.status_message = settings::fill_placeholder(text, "{name}", action_label(w, action));
}

}  // namespace

bool shortcut_recording(QuillonWindow& w) {
    if (!w.settings_page->shortcut_editing) return false;
    if (w.settings_open && w.settings_page->shortcuts_editor_open) return true;
    // Reads the action, so it has to come before the reset.
    QLOG_DEBUG(kLog, "recording for {} ends: the keyboard page is not shown", *w.settings_page->shortcut_editing);
    w.settings_page->shortcut_editing.reset();
    return false;
}

void record_shortcut_key(QuillonWindow& w, const uikit::KeyDownEvent& key, WindowCx& cx) {
    // When Ctrl+K begins with a press of "control" alone, the recording stays on and waits for the
    // K that carries the modifier.
    if (!w.settings_page->shortcut_editing || is_lone_modifier(key.key)) return;
    // Every other key ends the recording, whatever becomes of it.
    const std::string action = *std::exchange(w.settings_page->shortcut_editing, std::nullopt);
    const settings::CommandRow* row = settings::find_default_binding(action);
    const bool plain = is_plain(key.modifiers);
    // An action without a default binding ends like a cancelled one: its overrides stay untouched.
    if (!row || (plain && key.key == "escape")) {
        redraw(w, cx);
        return;
    }
    if (plain && (key.key == "backspace" || key.key == "delete")) {
        // Passes an empty key list; erasing the entry, as reset_shortcut does, would give the
        // action its default keys back.
        settings::shortcuts::set_shortcut(w.settings.keys, action, {});
        w.status_message = settings::fill_placeholder(settings::copy_str(w.catalog, "shortcuts", "cleared"), "{name}",
                                                      action_label(w, action));
        commands::rebind_shortcuts(w, cx);
        redraw(w, cx);
        return;
    }
    std::string keys = settings::shortcuts::recorded_key_string(key);
    // Comes before the parse and the conflict search, so reserved keys get this notice even if
    // they would fail those as well.
    if (settings::is_reserved_keystroke(keys)) {
        w.settings_page->shortcut_notice = {Notice::Kind::reserved, action, std::move(keys), {}};
        redraw(w, cx);
        return;
    }
    // Checked before anything is stored: the bindings would refuse the override and the
    // action would keep its old keys.
    const std::optional<Keystroke> stroke = settings::parse_binding_keys(keys);
    if (!stroke) {
        QLOG_DEBUG(kLog, "{}: \"{}\" is not a key", action, keys);
        w.settings_page->shortcut_notice = {Notice::Kind::unusable, action, std::move(keys), {}};
        redraw(w, cx);
        return;
    }
    // Searches the bindings in force, not the stored overrides. Nothing is stored on a conflict;
    // the notice keeps its own copy of the other action's name for the user's later choice.
    if (const std::optional<std::string_view> other =
            settings::shortcuts::conflicting_action(w.bindings, action, *stroke)) {
        w.settings_page->shortcut_notice = {Notice::Kind::conflict, action, std::move(keys), std::string(*other)};
        redraw(w, cx);
        return;
    }
    // `keys` is copied here, not moved, because show_saved still reads it.
    settings::shortcuts::set_shortcut(w.settings.keys, action, {keys});
    show_saved(w, action, keys);
    commands::rebind_shortcuts(w, cx);
    redraw(w, cx);
}

void start_recording(QuillonWindow& w, std::string_view action, WindowCx& cx) {
    w.settings_page->shortcut_editing = std::string(action);
    w.settings_page->shortcut_notice = {};
    redraw(w, cx);
}

void take_conflicting_keys(QuillonWindow& w, WindowCx& cx) {
    const Notice notice = std::exchange(w.settings_page->shortcut_notice, {});
    // The notice is already gone at this point, so one of another kind is dismissed without
    // touching the overrides.
    if (notice.kind != Notice::Kind::conflict) {
        redraw(w, cx);
        return;
    }
    // The other action keeps every key that is not the taken keystroke, as it is now and
    // whatever its defaults are; a key that does not parse stays.
    const std::optional<Keystroke> taken = settings::parse_binding_keys(notice.keys);
    // Built from the current bindings, so it must be finished before rebind_shortcuts. If the
    // other action has keys A and B and A is taken, this ends up holding just B.
    std::vector<std::string> kept;
    for (const std::string& key : settings::keys_for_action(w.bindings, notice.other)) {
        const std::optional<Keystroke> stroke = settings::parse_binding_keys(key);
        if (!stroke || stroke != taken) kept.push_back(key);
    }
    // Written even when the list is empty: with no entry, the other action would fall back to its
    // defaults, which may include the taken keystroke.
    w.settings.keys.insert_or_assign(notice.other, std::move(kept));
    settings::shortcuts::set_shortcut(w.settings.keys, notice.action, {notice.keys});
    show_saved(w, notice.action, notice.keys);
    // Runs once, after both actions are updated, so the bindings are not rebuilt while the two
    // still share the keystroke.
    commands::rebind_shortcuts(w, cx);
    redraw(w, cx);
}

void keep_both_shortcuts(QuillonWindow& w, WindowCx& cx) {
    w.settings_page->shortcut_notice = {};
    redraw(w, cx);
}

void reset_shortcut(QuillonWindow& w, std::string_view action, WindowCx& cx) {
    // Does nothing for an action without an override; the rebuild below runs all the same.
    w.settings.keys.erase(std::string(action));
    w.settings_page->shortcut_notice = {};
    commands::rebind_shortcuts(w, cx);
    redraw(w, cx);
}

void reset_all_shortcuts(QuillonWindow& w, WindowCx& cx) {
    w.settings.keys.clear();
    w.settings_page->shortcut_notice = {};
    commands::rebind_shortcuts(w, cx);
    redraw(w, cx);
}

void open_shortcut_map(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    w.settings_page->shortcut_editing.reset();
    toggle_shortcut_map(w, window, cx);
    redraw(w, cx);
}

}  // namespace quillon::app::window::keys
