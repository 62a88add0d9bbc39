/*
 * Carries a change of settings from a window to its record, the shared store and the file, and
 * picks the look of kind icons. A save runs one function on the window's record and, when the
 * window uses the store's file, on the store's record too; the store then writes and tells its
 * observers. The other functions compute a value or fill the record they are given.
 */
#include "app/settings/settings_ops.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/settings/icons/icon_preparation.h"
#include "app/settings/icons/kind_colours.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/settings/start_paths.h"
#include "app/settings/view_options.h"
#include "core/categories.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"

namespace quillon::app::settings {
namespace {

constexpr std::string_view kLog = "quillon::state";

}  // namespace

void store_live_view_settings(const LiveViewSettings& live, Settings& settings) {
    settings.theme = live.theme;
    settings.view = live.view;
    store_view_options(settings, live.options);
    settings.hidden = live.hidden;
}

std::vector<std::string> with_place_hidden(std::vector<std::string> hidden, StandardPlace place, bool show) {
    // Hiding "a" in {a, b, a} gives {b, a}, and showing it gives {b}.
    const std::string_view key = place_key(place);
    std::erase(hidden, key);
    if (!show) hidden.emplace_back(key);
    return hidden;
}

// `change` can run twice, on two records that may differ, so it should set values outright: a
// toggle could leave them unequal.
void save_settings_of(Settings& record, const std::optional<std::filesystem::path>& settings_path,
                      const LiveViewSettings& shown, const std::function<void(Settings&)>& change,
                      LiveViewValues live) {
    // The live values are the window's own: they go into the shared record only from the
    // window that changes them.
    auto apply = [&](Settings& settings) {
        // The default argument is an empty function, which would throw if called.
        if (change) change(settings);
        // Copied after `change`, so the live values win: a new theme set only by `change` is
        // overwritten with the one the window shows.
        if (live == LiveViewValues::copied) store_live_view_settings(shown, settings);
    };
    apply(record);
    if (!settings_path) return;
    SettingsStore& store = settings_store();
    // A store that has no path yet fails this test, and the record is then written directly, with
    // no observer told.
    if (store.path() && same_path(*store.path(), *settings_path)) {
        (void)store.update(apply);
        return;
    }
    // A window of another settings file than the process's keeps its own record.
    if (auto written = write_settings(record, *settings_path); !written)
        QLOG_WARN(kLog, "settings save {}: {}", lossy_utf8(settings_path->native()), written.error().text);
}

KindIconLook kind_icon_look(fs::Icon icon, bool accent, bool dark) {
    if (!accent)
        if (const auto slot = icons::icon_kind_slot(icon))
            return {fs::IconWeight::Light, icons::kind_colours(*slot, dark).ink};
    // An unaccented icon gets here only when it has no kind slot.
    const settings::icons::IconSlot slot =
        accent ? settings::icons::IconSlot::accent : settings::icons::IconSlot::plain;
    return {accent ? fs::IconWeight::Fill : fs::IconWeight::Light,
            uikit::rgb8(settings::icons::icon_slot_color(slot, dark))};
}

}  // namespace quillon::app::settings
