#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/settings/settings_types.h"
#include "app/settings/start_paths.h"
#include "app/window/fwd.h"
#include "core/grouping.h"
#include "fs/icons.h"
#include "uikit/base/color.h"
#include "uikit/element/image.h"

namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit

// The window's small state methods that change one piece of window state and keep it:
// the settings save every change ends with, the theme, the hidden-items mode, the
// assistant switch and the settings page's assistant section; and the two read-only
// helpers the views call while drawing (the kind-tinted icon, a group's label).

namespace quillon::app::settings {

using WindowCx = uikit::Ctx<window::QuillonWindow>;

// Whether a save also copies the window's live view values into the record.
enum class LiveViewValues : std::uint8_t { copied, left_out };

// Copies the window's live theme, view mode, view options and hidden-items mode into
// `settings`.
void copy_live_view_settings(const window::QuillonWindow& w, Settings& settings);

// Applies `change` to the window's record and to the process's shared one, copies the live
// view values in (unless left out) and writes settings.toml at once. Without a settings
// path nothing is written and the change stays in memory. A failed write is logged by the
// store as "settings save {path}: {error}" and never reaches the user; the next save
// tries again.
void save_settings(window::QuillonWindow& w, const std::function<void(Settings&)>& change = {},
                   LiveViewValues live = LiveViewValues::copied);

// Whether `hidden_places` keeps the key: the key is taken out wherever it stands and, to
// hide, appended once at the end. Returns the new list.
std::vector<std::string> with_place_hidden(std::vector<std::string> hidden, StandardPlace place, bool show);

// Flips between the light and the dark look, saves, and hands the look to the assistant.
void toggle_theme(window::QuillonWindow& w, WindowCx& cx);

// Shows hidden items, hides them, or shows only them. The current mode changes nothing.
// Selected names the new mode hides leave the selection; the result line says what
// changed; the settings are saved, the active tab re-sorted, and a search with a query
// runs again.
void set_hidden_mode(window::QuillonWindow& w, HiddenMode mode, WindowCx& cx);

// Switches the assistant features on or off and saves (the live view values are not
// copied: the switch is the only change).
void set_ai_enabled(window::QuillonWindow& w, bool on, WindowCx& cx);

// The settings view at its assistant section, with an empty query: what the assistant
// window's providers page asks for.
void show_settings_page(window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// ---- Drawing helpers.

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

// The text of a list group's heading: the kind, category, date or size label, or the
// initial letter itself.
std::string name_initial_label(const window::LabelCache& labels, const GroupKey& group);

}  // namespace quillon::app::settings
