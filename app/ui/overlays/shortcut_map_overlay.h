#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/setting_words.h"
#include "app/settings/shortcuts/shortcut_map.h"
#include "app/ui/components/key_caps.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The shortcut map over the window: opening and closing it in the dialog slot, its filter
// field, the choice of columns for its groups, and its drawing.
namespace quillon::app::ui::overlays {

using MapCx = uikit::Ctx<app::window::QuillonWindow>;

// The width of one column of groups.
inline constexpr float kMapColumnWidth = 288;

// How many columns fit `content_width`: 1 to 4, never more than the groups shown.
std::size_t map_column_count(float content_width, std::size_t group_count);

// A group's weight in the column choice: 30 per row and 46 for its header.
double map_group_weight(std::size_t rows);

// Each group's column. Under 9 groups every assignment in group order is tried and the
// first with the smallest spread between the heaviest and the lightest column wins,
// leaving no column empty; from 9 groups on, `balance_columns` decides.
std::vector<std::size_t> map_columns(std::span<const double> weights, std::size_t columns);

// The bindings on display: a run row counts its members.
std::size_t map_shown_count(std::span<const settings::shortcuts::MapSection> sections);

// The id of a row's part: the row id with its "map-row-" replaced by `prefix`.
std::string row_part_id(std::string_view row_id, std::string_view prefix);

// One key string as its key caps, a cap per piece (modifiers first, the key last), 2 px
// apart; the map gives them its fixed cap colours, the shortcut editor its card's.
components::KeyCaps key_caps(std::string_view key_string, const settings::shortcuts::KeyCapColors& colours,
                             uikit::Rgba text);

// The map of `bindings` while `modal`, the window's slot, holds it; no element otherwise.
// `show_caret` is the window's caret flag.
uikit::Element render_shortcut_map(const app::window::Modal& modal, const settings::EffectiveBindings& bindings,
                                   const settings::CopyCatalog& catalog, settings::Theme theme, bool show_caret,
                                   const settings::ThemePalette& palette, uikit::Window& window, MapCx& cx);

}  // namespace quillon::app::ui::overlays
