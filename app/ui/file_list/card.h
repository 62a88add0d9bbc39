#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/browse/row_data.h"
#include "app/settings/setting_words.h"
#include "app/settings/theme.h"
#include "app/ui/components/card_panel.h"
#include "app/ui/file_list/row_content.h"
#include "fs/icons.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// One card of the grid view: the item's icon box (its picture, its kind icon, a glass tile
// or, for a folder in the glass style, a folder card that lifts under the pointer) over
// its name in at most two centred lines, or the in-place rename field with its error.
namespace quillon::app::ui::file_list {

// How long a folder card takes to lift or to settle back, and how far it lifts.
inline constexpr auto kCardLiftTime = std::chrono::milliseconds(150);
inline constexpr float kCardLiftPx = 4;

// The lift of the folder card of `relative`: sliding from 0 to 1 (entered) or back (left)
// for 150 ms after the hover change that names it, then resting at 1 while the pointer
// stays and at 0 otherwise. The slide's key is the hover change's serial.
components::PanelLift card_lift(const std::optional<browse::HoverChange>& change, std::string_view relative,
                                uikit::TimePoint now);

// Records that the pointer entered or left the row of `relative` at `now`; a change that
// repeats the last one (same item, same way) records nothing. Serials count from 0.
void note_hover_change(browse::RowData& rows, const std::string& relative, bool entered, uikit::TimePoint now);

// What one card shows; the row surface carries its id, selection, hover and listeners.
struct CardData {
    uikit::Box base;
    std::size_t index = 0;  // the row's index in the shown rows, which names the card's parts
    std::string name;
    fs::Icon icon = fs::Icon::File;
    std::uint8_t tint = 0;
    std::shared_ptr<const uikit::Image> thumbnail;
    bool dimmed = false;
    std::optional<fs::Icon> badge;
    std::optional<uikit::Element> trailing;
    bool renaming = false;                    // the window's rename names this item
    std::optional<std::string> rename_error;  // the rename's message under its field
    bool selected = false;
    std::optional<std::string> count_text;
    std::optional<components::PanelLift> lift;  // none unless a folder in the glass style
    float icon_size = 64;
};

// The card of `card` in the look `theme` and the icon style `icon_style`; a renaming
// card shows the window's rename field.
uikit::Element render_card(app::window::QuillonWindow& w, CardData card, settings::Theme theme,
                           settings::IconStyle icon_style, const settings::ThemePalette& palette, uikit::Rgba danger,
                           uikit::Window& window, WindowCx& cx);

// Where the folder card sits in an icon box of `size`: centred on its height of 261/272.
float folder_card_top(float size);

}  // namespace quillon::app::ui::file_list
