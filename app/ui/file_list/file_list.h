#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/exec/executor.h"
#include "uikit/fwd.h"

// What a pane shows below its title bar for the tab it displays: the folder's rows (or
// grid) with the scroll rail, or in their place the failure notice, the search results,
// the skeleton and waiting notice of a folder that is slow to open, or the empty text.
namespace quillon::app::ui::file_list {

// Fills `container` (a column filling the pane) for the tab held in the window's active
// place and hands it back. Keeps nothing between frames but the rail's state.
uikit::Element render_file_list(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                uikit::Box container, uikit::Window& window,
                                uikit::Ctx<app::window::QuillonWindow>& cx);

// The height of a row (in the grid, of a line of cards) for an icon size of the view.
float row_height(settings::ViewMode mode, std::uint16_t icon_size);

// The text of the position label for the row `top` at the top of the list: the nearest
// group heading at or above it, else the group of the first item at or below it by the
// sort key (name: initial, modified or created: modified date, size: size, kind:
// category). None when there is no row or no group.
std::optional<std::string> position_text(app::window::QuillonWindow& w, std::optional<std::size_t> top);

// What a folder being opened shows, by the time since it was shown.
enum class LoadingPhase : std::uint8_t {
    none,      // under 0.15 s (or not loading): the rows left on screen, or nothing
    skeleton,  // from 0.15 s: placeholder rows
    waiting,   // from 1 s: the waiting notice counting seconds
    slow,      // from 10 s: the notice offers to go back or keep waiting
};
// A clock that reads earlier than `shown_at` counts as not loading.
LoadingPhase loading_phase(std::optional<uikit::TimePoint> shown_at, uikit::TimePoint now);

}  // namespace quillon::app::ui::file_list
