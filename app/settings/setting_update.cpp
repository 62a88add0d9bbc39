#include "app/settings/setting_update.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/logger.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/start_paths.h"
#include "app/window/dock_menu.h"
#include "app/window/state.h"
#include "app/window/view_ops.h"
#include "core/log.h"
#include "uikit/app.h"

namespace quillon::app::settings {
namespace {

constexpr std::string_view kLog = "quillon::settings_page";

using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

// The largest value byte of a setting; none for the texts of 23 to 25, which carry no value.
std::optional<std::uint8_t> largest_value(SettingId setting) {
    switch (setting) {
        case SettingId::view:
            return 3;
        case SettingId::sort:
            return 4;
        case SettingId::hidden:
        case SettingId::search_scope:
            return 2;
        case SettingId::sidebar_place:
        case SettingId::dock_place:
            return standard_place_count - 1;
        case SettingId::editor:
        case SettingId::terminal:
        case SettingId::terminal_shell:
            return std::nullopt;
        default:
            return 1;  // the flags and the two-way choices
    }
}

bool on(const SettingChoice& update) {
    return update.value == 1;
}

// Stores a field of the record and saves; the live view values go in with it.
template <typename F>
void store(QuillonWindow& w, F&& change) {
    save_settings(w, std::forward<F>(change));
}

void apply_debug_mode(QuillonWindow& w, bool flag) {
    w.settings.debug_mode = flag;
    // Switches the level and writes "debug mode on/off" in either direction.
    set_debug_logging(flag);
    if (flag) {
        Settings shown = w.settings;
        copy_live_view_settings(w, shown);
        log_session_header(diagnostics_settings(shown));
    }
    store(w, [flag](Settings& s) { s.debug_mode = flag; });
}

void apply_dock_place(QuillonWindow& w, PlaceKind place, bool in_dock, WindowCx& cx) {
    const std::string key(place_key(place));
    store(w, [&](Settings& s) {
        std::erase(s.dock_places, key);
        if (in_dock) s.dock_places.push_back(key);
    });
    window::rebuild_dock_menu(w, cx);
}

void apply_effect(QuillonWindow& w, const SettingChoice& update, WindowCx& cx) {
    const bool flag = on(update);
    switch (update.setting) {
        case SettingId::theme:
            if (static_cast<Theme>(update.value) != w.theme) toggle_theme(w, cx);
            break;
        case SettingId::view:
            window::set_view_mode(w, static_cast<ViewMode>(update.value));
            break;
        case SettingId::sort:
            window::set_sort_key(w, static_cast<SortKey>(update.value), cx);
            break;
        case SettingId::sort_direction:
            window::set_sort_direction(w, flag, cx);
            break;
        case SettingId::folders_first:
            if (flag != w.view_options.folders_first) window::toggle_folders_first(w, cx);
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
            w.settings_page->effects.set_folder_sizes(w, flag);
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
            store(w, [&](Settings& s) {
                s.hidden_places =
                    with_place_hidden(std::move(s.hidden_places), static_cast<PlaceKind>(update.value), update.on);
            });
            break;
        case SettingId::dock_menu:
            store(w, [flag](Settings& s) { s.dock_menu = flag; });
            window::rebuild_dock_menu(w, cx);
            break;
        case SettingId::dock_pins:
            store(w, [flag](Settings& s) { s.dock_pins = flag; });
            window::rebuild_dock_menu(w, cx);
            break;
        case SettingId::dock_place:
            apply_dock_place(w, static_cast<PlaceKind>(update.value), update.on, cx);
            break;
        case SettingId::search_scope:
            w.settings_page->effects.set_search_scope(w, static_cast<SearchScope>(update.value));
            break;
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
            w.settings_page->effects.switch_default_manager(w, cx, flag);
            break;
        case SettingId::ai_enabled:
            set_ai_enabled(w, flag, cx);
            break;
        case SettingId::ai_privacy_mode:
        case SettingId::ai_knowledge_default:
            w.settings_page->effects.apply_ai_setting(w, update, cx);
            break;
    }
}

}  // namespace

LiveSettingValues live_setting_values(const QuillonWindow& w) {
    LiveSettingValues live;
    live.theme = w.theme;
    live.view = w.view_mode;
    live.sort = w.view_options.sort_key;
    live.sort_descending = w.view_options.descending;
    live.folders_first = w.view_options.folders_first;
    live.hidden = w.hidden;
    live.default_file_manager = w.settings_page->effects.default_manager_state(w);
    w.settings_page->effects.read_ai_settings(w, live);
    return live;
}

bool setting_has_value(const QuillonWindow& w, const SettingChoice& choice) {
    return setting_has_value(w.settings, live_setting_values(w), choice);
}

bool setting_value_in_range(const SettingChoice& choice) {
    if (static_cast<int>(choice.setting) >= setting_id_count) return false;
    const std::optional<std::uint8_t> largest = largest_value(choice.setting);
    return !largest || choice.value <= *largest;
}

void apply_setting(QuillonWindow& w, const SettingChoice& update, WindowCx& cx) {
    // Every value reaches an enum or an index below: one outside the range stops here,
    // whoever sent it.
    if (!setting_value_in_range(update)) {
        QLOG_WARN(kLog, "setting {} with value {} is out of range; ignored", static_cast<int>(update.setting),
                  static_cast<int>(update.value));
        return;
    }
    apply_effect(w, update, cx);
    w.redraw();
    w.take_redraw();
    cx.notify();
}

}  // namespace quillon::app::settings
