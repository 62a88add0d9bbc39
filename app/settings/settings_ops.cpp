#include "app/settings/settings_ops.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/settings/icon_preparation.h"
#include "app/settings/kind_colours.h"
#include "app/settings/page_state.h"
#include "app/settings/settings.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/settings_store.h"
#include "app/settings/start_paths.h"
#include "app/settings/view_options.h"
#include "app/window/state.h"
#include "core/categories.h"
#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::app::settings {
namespace {

constexpr std::string_view kLog = "quillon::state";

// Whether the selected name counts as hidden: its entry's flag, else the name's own rule.
bool selected_name_is_hidden(const FolderModel& model, std::string_view name) {
    const FileEntry* entry = model.find_entry(name);
    return (entry && entry->hidden) || is_hidden_name(name);
}

// The selected names that `mode` does not show.
std::vector<std::string> names_hidden_by(const FolderModel& model, HiddenMode mode) {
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

const std::string& label_in(const CopySection& section, std::string_view key) {
    static const std::string missing;
    const auto found = section.find(key);
    return found == section.end() ? missing : found->second;
}

}  // namespace

void copy_live_view_settings(const window::QuillonWindow& w, Settings& settings) {
    settings.theme = w.theme;
    settings.view = w.view_mode;
    store_view_options(settings, w.view_options);
    settings.hidden = w.hidden;
}

std::vector<std::string> with_place_hidden(std::vector<std::string> hidden, StandardPlace place, bool show) {
    const std::string_view key = place_key(place);
    std::erase(hidden, key);
    if (!show) hidden.emplace_back(key);
    return hidden;
}

void save_settings(window::QuillonWindow& w, const std::function<void(Settings&)>& change, LiveViewValues live) {
    // The live values are the window's own: they go into the shared record only from the
    // window that changes them.
    auto apply = [&](Settings& settings) {
        if (change) change(settings);
        if (live == LiveViewValues::copied) copy_live_view_settings(w, settings);
    };
    apply(w.settings);
    if (!w.settings_path) return;
    SettingsStore& store = settings_store();
    if (store.path() && same_path(*store.path(), *w.settings_path)) {
        (void)store.update(apply);
        return;
    }
    // A window of another settings file than the process's keeps its own record.
    if (auto written = write_settings(w.settings, *w.settings_path); !written)
        QLOG_WARN(kLog, "settings save {}: {}", lossy_utf8(w.settings_path->native()), written.error().text);
}

void toggle_theme(window::QuillonWindow& w, WindowCx& cx) {
    w.theme = w.theme == Theme::dark ? Theme::light : Theme::dark;
    // The icons of both looks are prepared already; nothing is drawn anew here.
    save_settings(w);
    w.settings_page->effects.hand_look_to_hub(w, cx);
    cx.notify();
}

void set_hidden_mode(window::QuillonWindow& w, HiddenMode mode, WindowCx& cx) {
    if (mode == w.hidden) return;
    w.hidden = mode;
    w.settings_page->effects.forget_thumbnails(w);
    for (const std::string& name : names_hidden_by(w.tab.model, mode)) w.tab.model.toggle_selected(name);
    w.status_message = copy_text(w.catalog, "echo", hidden_echo_key(mode));
    save_settings(w);
    w.settings_page->effects.resort_listing(w);
    if (!unicode::trim_white_space(w.tab.query).empty()) w.settings_page->effects.run_search(w);
    w.take_redraw();
    cx.notify();
}

void set_ai_enabled(window::QuillonWindow& w, bool on, WindowCx& cx) {
    save_settings(
        w, [on](Settings& settings) { settings.ai_enabled = on; }, LiveViewValues::left_out);
    w.settings_page->effects.hand_switch_to_hub(w, on, cx);
    cx.notify();
}

void show_settings_page(window::QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    // Opened afresh when closed or on the shortcut editor, which always shows the list.
    if (!w.settings_open || w.settings_page->shortcuts_editor_open) {
        w.settings_open = false;
        toggle_settings(w, window, cx);
    }
    w.settings_page->effects.clear_page_search(w, cx, false);
    *w.settings_page->section = 4;
    w.settings_page->reveal_ai_request = 4;
    cx.notify();
}

KindIconLook kind_icon_look(fs::Icon icon, bool accent, bool dark) {
    if (!accent)
        if (const auto slot = icon_kind_slot(icon)) return {fs::IconWeight::Light, kind_colours(*slot, dark).ink};
    const settings::IconSlot slot = accent ? settings::IconSlot::accent : settings::IconSlot::plain;
    return {accent ? fs::IconWeight::Fill : fs::IconWeight::Light, uikit::rgb8(settings::icon_slot_color(slot, dark))};
}

std::string name_initial_label(const window::LabelCache& labels, const GroupKey& group) {
    if (const auto* category = std::get_if<FileCategory>(&group))
        return labels.categories[static_cast<std::size_t>(*category)];
    const GroupLabel label = group_label(group);
    if (label.section.empty()) return label.letter;
    if (label.section == "kinds") return label_in(labels.kinds, label.key);
    return label_in(labels.groups, label.key);
}

}  // namespace quillon::app::settings
