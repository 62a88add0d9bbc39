/*
 * Carries a changed setting into a main window and gathers the current values for comparison.
 * apply_setting stops a value that is out of range, lets apply_effect do the work and then asks
 * for a redraw. Plain fields go through store(), which edits the settings record and saves it.
 * Theme, sorting and hidden mode live on the window or its view options, so live_setting_values
 * collects them when setting_has_value compares a choice. Where a view, a menu or the hub depends
 * on a stored field, the field is saved first and the dependent part is brought in line
 * afterwards.
 */
#include "app/window/window_settings.h"
#include "app/settings/logging/diagnostics.h"
#include "app/window/hosts/search_host.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/folder_size_tasks.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/desktop/desktop_record.h"
#include "app/scan/scan_tasks.h"
#include "app/search/search.h"
#include "app/settings/copy.h"
#include "app/settings/logging/logger.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/start_paths.h"
#include "app/window/commands/dock_menu.h"
#include "app/window/hosts/assistant.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/secondary/default_manager_window.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/unicode.h"
#include "uikit/app.h"

namespace quillon::app::window {
namespace {

constexpr std::string_view kLog = "quillon::settings_page";

using settings::HiddenMode;
using settings::PlaceKind;
using settings::SettingChoice;
using settings::SettingId;
using settings::Settings;

// A switch carries 1 for on, and another value reads as off. The place settings cannot use this:
// there the value names the place and update.on carries the state.
bool on(const SettingChoice& update) {
    return update.value == 1;
}

// Stores a field of the record and saves; the live view values go in with it.
template <typename F>
void store(QuillonWindow& w, F&& change) {
    settings::save_settings(w, std::forward<F>(change));
}

void apply_debug_mode(QuillonWindow& w, bool flag) {
    // Set ahead of the save at the end, because the header logged below is built from a copy of
    // w.settings and has to show the new mode.
    w.settings.debug_mode = flag;
    // Switches the level and writes "debug mode on/off" in either direction.
    settings::logging::set_debug_logging(flag);
    if (flag) {
        Settings shown = w.settings;
        settings::copy_live_view_settings(w, shown);
        settings::logging::log_session_header(settings::diagnostics_settings(shown));
    }
    store(w, [flag](Settings& s) { s.debug_mode = flag; });
}

void apply_dock_place(QuillonWindow& w, PlaceKind place, bool in_dock, WindowCx& cx) {
    const std::string key(settings::place_key(place));
    store(w, [&](Settings& s) {
        // Erasing first keeps a place in the list at most once, and a place switched on again
        // moves to the end: with [a, b], switching on a gives [b, a]. Switching off is the erase
        // alone.
        std::erase(s.dock_places, key);
        if (in_dock) s.dock_places.push_back(key);
    });
    // The rebuild is handed no list, so the new one must be stored before it.
    commands::rebuild_dock_menu(w, cx);
}

// Expects a value that apply_setting has checked, since the casts below check nothing, and leaves
// the redraw to the caller. There is no default label, so a compiler that checks enum switches can
// point out a SettingId without a case; such an id would do nothing here.
void apply_effect(QuillonWindow& w, const SettingChoice& update, WindowCx& cx) {
    using settings::EnterKeyAction;
    using settings::IconStyle;
    using settings::InfoKey;
    using settings::SearchScope;
    using settings::Theme;
    using settings::TimeFormat;
    using settings::ViewMode;
    const bool flag = on(update);
    switch (update.setting) {
        case SettingId::theme:
            // toggle_theme can only flip, so it is called just when the wanted theme differs.
            // Without the test, choosing dark in a dark window would turn it light.
            if (static_cast<Theme>(update.value) != w.theme) toggle_theme(w, cx);
            break;
        case SettingId::view:
            panes::set_view_mode(w, static_cast<ViewMode>(update.value));
            break;
        case SettingId::sort:
            panes::set_sort_key(w, static_cast<SortKey>(update.value), cx);
            break;
        case SettingId::sort_direction:
            panes::set_sort_direction(w, flag, cx);
            break;
        case SettingId::folders_first:
            if (flag != w.view_options.folders_first) panes::toggle_folders_first(w, cx);
            break;
        case SettingId::hidden:
            set_hidden_mode(w, static_cast<HiddenMode>(update.value), cx);
            break;
        case SettingId::git_status:
            store(w, [flag](Settings& s) { s.git_status = flag; });
            w.refresh_git_status();
            break;
        case SettingId::folder_sizes:
            store(w, [flag](Settings& s) { s.folder_sizes = flag; });
            browse::folder_sizes::set_folder_sizes(app::window::hosts::browse_host(w).ref(), flag);
            break;
        case SettingId::info_key:
            store(w, [v = static_cast<InfoKey>(update.value)](Settings& s) { s.info_key = v; });
            break;
        case SettingId::striped_rows:
            store(w, [flag](Settings& s) { s.striped_rows = flag; });
            break;
        case SettingId::auto_update:
            store(w, [flag](Settings& s) { s.auto_update = flag; });
            break;
        case SettingId::swipe_navigation:
            store(w, [flag](Settings& s) { s.swipe_navigation = flag; });
            break;
        case SettingId::reopen_last_session:
            store(w, [flag](Settings& s) { s.reopen_last_session = flag; });
            break;
        case SettingId::reopen_last_tabs:
            store(w, [flag](Settings& s) { s.reopen_last_tabs = flag; });
            break;
        case SettingId::debug_mode:
            apply_debug_mode(w, flag);
            break;
        case SettingId::icon_style:
            store(w, [v = static_cast<IconStyle>(update.value)](Settings& s) { s.icon_style = v; });
            break;
        case SettingId::time_format:
            store(w, [v = static_cast<TimeFormat>(update.value)](Settings& s) { s.time_format = v; });
            break;
        case SettingId::sidebar_place:
            // The place is in the value and its new state in update.on, so flag has no meaning
            // here: it would be true for whichever place has the value 1.
            store(w, [&](Settings& s) {
                s.hidden_places = settings::with_place_hidden(std::move(s.hidden_places),
                                                              static_cast<PlaceKind>(update.value), update.on);
            });
            break;
        case SettingId::dock_menu:
            store(w, [flag](Settings& s) { s.dock_menu = flag; });
            commands::rebuild_dock_menu(w, cx);
            break;
        case SettingId::dock_pins:
            store(w, [flag](Settings& s) { s.dock_pins = flag; });
            commands::rebuild_dock_menu(w, cx);
            break;
        case SettingId::dock_place:
            apply_dock_place(w, static_cast<PlaceKind>(update.value), update.on, cx);
            break;
        case SettingId::search_scope: {
            hosts::WindowSearchHost host(w);
            search::set_search_scope(host, static_cast<SearchScope>(update.value));
            break;
        }
        case SettingId::enter_key:
            store(w, [v = static_cast<EnterKeyAction>(update.value)](Settings& s) { s.enter_key = v; });
            break;
        case SettingId::editor:
            store(w, [&text = update.text](Settings& s) { s.editor = text; });
            break;
        case SettingId::terminal:
            store(w, [&text = update.text](Settings& s) { s.terminal = text; });
            break;
        case SettingId::terminal_shell:
            store(w, [&text = update.text](Settings& s) { s.terminal_shell = text; });
            break;
        case SettingId::default_file_manager:
            // No field is stored: the state shown for this setting comes from
            // w.desktop->default_manager_state, which live_setting_values reads.
            window::secondary::spawn_default_manager_task(w, cx, flag);
            break;
        case SettingId::ai_enabled:
            set_ai_enabled(w, flag, cx);
            break;
        case SettingId::ai_privacy_mode:
        case SettingId::ai_knowledge_default:
            // The whole update goes on, because the receiver needs its id to tell the two settings
            // apart. Their shown state comes from the assistant's status, not from w.settings.
            hosts::apply_ai_setting(w, update, cx);
            break;
    }
}

// Whether the selected name counts as hidden: its entry's flag, else the name's own rule.
bool selected_name_is_hidden(const FolderModel& model, std::string_view name) {
    // A selected name may have no entry in the model; the name's rule then decides alone. With an
    // entry, either the flag or the name is enough to count as hidden.
    const FileEntry* entry = model.find_entry(name);
    return (entry && entry->hidden) || is_hidden_name(name);
}

// The selected names that `mode` does not show.
std::vector<std::string> names_hidden_by(const FolderModel& model, HiddenMode mode) {
    // One comparison serves two modes: hide collects the hidden names, only collects the others.
    // With a hidden x and a visible y selected, hide gives x, only gives y, and show gives an
    // empty list at once.
    std::vector<std::string> out;
    if (mode == HiddenMode::show) return out;
    for (const std::string& name : model.selection())
        if (selected_name_is_hidden(model, name) == (mode == HiddenMode::hide)) out.push_back(name);
    return out;
}

std::string_view hidden_echo_key(HiddenMode mode) {
    switch (mode) {
        case HiddenMode::hide:
            return "hidden_hide";
        case HiddenMode::show:
            return "hidden_show";
        case HiddenMode::only:
            return "hidden_only";
    }
    return "hidden_hide";
}

}  // namespace

// The current values are kept outside w.settings, so the comparison needs them handed in beside
// the record. The result is a snapshot and does not follow later changes.
settings::LiveSettingValues live_setting_values(const QuillonWindow& w) {
    settings::LiveSettingValues live;
    live.theme = w.theme;
    live.view = w.view_mode;
    live.sort = w.view_options.sort_key;
    live.sort_descending = w.view_options.descending;
    live.folders_first = w.view_options.folders_first;
    live.hidden = w.hidden;
    live.default_file_manager = w.desktop->default_manager_state;
    // The assistant's two settings as the window last copied them from its hub.
    live.ai_privacy_mode = w.assistant->status.privacy_mode;
    live.ai_knowledge_default = w.assistant->status.knowledge_default;
    return live;
}

bool setting_has_value(const QuillonWindow& w, const SettingChoice& choice) {
    return settings::setting_has_value(w.settings, live_setting_values(w), choice);
}

void apply_setting(QuillonWindow& w, const SettingChoice& update, WindowCx& cx) {
    // Every value reaches an enum or an index below: one outside the range stops here,
    // whoever sent it.
    if (!settings::setting_value_in_range(update)) {
        QLOG_WARN(kLog, "setting {} with value {} is out of range; ignored", static_cast<int>(update.setting),
                  static_cast<int>(update.value));
        return;
    }
    apply_effect(w, update, cx);
    // The effect may or may not have asked for a redraw. This asks in either case, the next line
    // takes the request off the window again, and the notify answers it; a request left standing
    // could cause a second notify later.
    w.redraw();
    w.take_redraw();
    cx.notify();
}

void toggle_theme(QuillonWindow& w, WindowCx& cx) {
    // Changed before the save and the hand-over, since both are given just the window and have to
    // find the new look there.
    w.theme = w.theme == settings::Theme::dark ? settings::Theme::light : settings::Theme::dark;
    // The icons of both looks are prepared already; nothing is drawn anew here.
    settings::save_settings(w);
    hosts::hand_look_to_hub(w, cx);
    cx.notify();
}

void set_hidden_mode(QuillonWindow& w, HiddenMode mode, WindowCx& cx) {
    // Besides sparing the work, this keeps the result line from reporting a change that did not
    // happen.
    if (mode == w.hidden) return;
    w.hidden = mode;
    browse::thumbnails::forget_folder_thumbnails(w.browse->thumbnail_cache, std::nullopt);
    // names_hidden_by returns a list of its own, so the selection can change while this loop runs.
    // Its names come from the selection, so the toggle takes them out and adds none.
    for (const std::string& name : names_hidden_by(w.tab.model, mode)) w.tab.model.toggle_selected(name);
    w.status_message = settings::copy_text(w.catalog, "echo", hidden_echo_key(mode));
    settings::save_settings(w);
    scan::request_resort(w, scan::ResortFlags::order_changed());
    if (!unicode::trim_white_space(w.tab.query).empty()) {
        hosts::WindowSearchHost host(w);
        search::run_search(host);
    }
    w.take_redraw();
    cx.notify();
}

void set_ai_enabled(QuillonWindow& w, bool on, WindowCx& cx) {
    // Calls save_settings directly, because store() would put the live view values into the record
    // as well.
    settings::save_settings(
        w, [on](settings::Settings& settings) { settings.ai_enabled = on; }, settings::LiveViewValues::left_out);
    hosts::hand_switch_to_hub(w, on, cx);
    cx.notify();
}

}  // namespace quillon::app::window
