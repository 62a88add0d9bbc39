#pragma once

#include <cstddef>
#include <cstdint>

#include "app/scan/fwd.h"
#include "app/settings/setting_words.h"
#include "app/settings/settings_types.h"
#include "uikit/base/geometry.h"
#include "uikit/element/list.h"
#include "uikit/input/events.h"

// What the file list's elements hand to the window: the size of its area, the wheel over
// it, bringing a row into view, and the buttons of its failure and slow-drive notices.
// The tabs are the tab host's; `mode` is the window's view mode and the grid's icon size
// is the settings'.
namespace quillon::app::browse {

struct InfoCardRecord;

// The height of a row of the view `mode` (in the grid, of a line of cards) for its icon
// size, in px.
float list_row_height(settings::ViewMode mode, std::uint16_t icon_size);

// The grid's columns at a list width of `width` px with cards of `icon_size` px: the width
// less 24 px of margins (720 px in all before the first layout) over the card width
// icon + 56, at least 1.
std::size_t grid_column_count(float width, std::uint16_t icon_size);

// The laid-out size of a tab's list area. A change of less than half a pixel both ways is
// not stored; in the grid view a change of the column count keeps the focused item in view,
// and the window redraws. Nothing for a closed tab.
void viewport_resized(scan::TabHost& host, settings::ViewMode mode, const settings::Settings& settings,
                      std::uint64_t tab_id, uikit::Size<float> size);

// A wheel scroll over a tab's list or grid: the info card closes, the tab remembers where
// the pointer stood, so that rows show no hover until it moves away, and the list's jump
// becomes an eased motion. A wheel that turned in whole lines (a mouse wheel, not a
// touchpad) marks the tab as scrolled by the wheel. Only that tab changes, shown or not.
void list_scroll_wheel(scan::TabHost& host, InfoCardRecord& info_card, settings::ViewMode mode, std::uint64_t tab_id,
                       const uikit::ScrollWheelEvent& wheel);

// Brings row `row` of the active tab's shown rows into view at the next layout: with the
// least movement, and only when it is not in view already, unless `force`.
void scroll_to_row(scan::TabHost& host, settings::ViewMode mode, const settings::Settings& settings, std::size_t row,
                   uikit::ScrollStrategy strategy, bool force = false);
// The same, applied even when the row is in view already.
void scroll_row_into_view(scan::TabHost& host, settings::ViewMode mode, const settings::Settings& settings,
                          std::size_t row, uikit::ScrollStrategy strategy);
// Brings the row of the tab's focused item (else its scroll anchor) into view: centred
// while a reveal glow waits, else with the least movement. Nothing without such a row.
void scroll_to_focus(scan::TabHost& host, settings::ViewMode mode, const settings::Settings& settings);
// Forgets the grid lines of every tab, so that each grid cuts and measures its lines anew
// at its next frame (keeping its place): what a change of icon size asks for.
void reset_list_layout(scan::TabHost& host);
// Back to the top of the list and of the grid, with no scroll waiting.
void reset_list_scroll(scan::TabState& tab);

// Try Again on the failure notice: the folder is read again under a new scan generation.
void retry_folder(scan::TabHost& host);
// Go back on the slow-drive notice: stops waiting and shows the previous folder, leaving
// the slow one on the forward list, or Home when there is no previous folder.
void slow_drive_go_back(scan::TabHost& host);
// Keep Waiting on the slow-drive notice: the notice goes, the seconds go on counting.
void slow_drive_keep_waiting(scan::TabHost& host);

}  // namespace quillon::app::browse
