#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings_types.h"
#include "app/settings/start_paths.h"
#include "app/settings/view_options.h"
#include "fs/icons.h"
#include "uikit/base/color.h"

// The save every settings change ends with, the list of hidden places a sidebar change
// writes, and the kind-tinted icon's look the views draw. A save reads a window entity's
// `settings`, `settings_path` and live view values (`theme`, `view_mode`, `view_options`,
// `hidden`) under those names; the settings never need the window's type.

namespace quillon::app::settings {

// Whether a save also copies the window's live view values into the record.
enum class LiveViewValues : std::uint8_t { copied, left_out };

// The view values a window shows now, which a save copies into its settings.
struct LiveViewSettings {
    Theme theme = Theme::light;
    ViewMode view = ViewMode::details;
    ViewOptions options;
    HiddenMode hidden = HiddenMode::hide;
};

template <typename Window>
LiveViewSettings live_view_settings(const Window& w) {
    return {w.theme, w.view_mode, w.view_options, w.hidden};
}

// Copies the live theme, view mode, view options and hidden-items mode into `settings`.
void store_live_view_settings(const LiveViewSettings& live, Settings& settings);

// The same with the window's live values.
template <typename Window>
void copy_live_view_settings(const Window& w, Settings& settings) {
    store_live_view_settings(live_view_settings(w), settings);
}

// Applies `change` to the window's `record` and to the process's shared one, copies the
// live view values in (unless left out) and writes settings.toml at once. Without a
// settings path nothing is written and the change stays in memory. A failed write is
// logged by the store as "settings save {path}: {error}" and never reaches the user; the
// next save tries again.
void save_settings_of(Settings& record, const std::optional<std::filesystem::path>& settings_path,
                      const LiveViewSettings& shown, const std::function<void(Settings&)>& change, LiveViewValues live);

// The same for a window.
template <typename Window>
void save_settings(Window& w, const std::function<void(Settings&)>& change = {},
                   LiveViewValues live = LiveViewValues::copied) {
    save_settings_of(w.settings, w.settings_path, live_view_settings(w), change, live);
}

// Whether `hidden_places` keeps the key: the key is taken out wherever it stands and, to
// hide, appended once at the end. Returns the new list.
std::vector<std::string> with_place_hidden(std::vector<std::string> hidden, StandardPlace place, bool show);

// How `kind_icon` draws an icon: weight and colour.
struct KindIconLook {
    fs::IconWeight weight = fs::IconWeight::Light;
    uikit::Rgba colour;
    bool operator==(const KindIconLook&) const = default;
};

// Icons with a kind colour drawn without accent take their kind slot's ink, in Light;
// every other icon, and every accented one, the prepared icons' plain (Light) or accent
// (Fill) tint of the look.
KindIconLook kind_icon_look(fs::Icon icon, bool accent, bool dark);

}  // namespace quillon::app::settings
