#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/scan/fwd.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/element/scrollbar.h"

// The program's scroll rails as its lists draw them: their names, their colour, and the
// label beside the file list's thumb that names the group of the rows at the top.
namespace quillon::app::ui::scrollbar {

// "rail-files-{tab id}": the file list of a tab, in every view.
std::string files_rail_id(std::uint64_t tab_id);
// "rail-results-{tab id}": the search results and the workspace view of a tab.
std::string results_rail_id(std::uint64_t tab_id);
inline constexpr std::string_view kSettingsRail = "rail-settings";
inline constexpr std::string_view kSidebarRail = "rail-sidebar";

// The rail of the list behind `target` in the program's look (thumb and track in the
// palette's `text_muted`); nothing when the list has no bar.
uikit::Element rail(uikit::Window& window, std::string_view id, const uikit::ScrollTarget& target,
                    const uikit::ScrollbarRail& rail, const settings::ThemePalette& palette);

// `list` filling the remaining height with its rail over the right side, `right` px in
// from the edge.
uikit::Element scroll_area_with_rail(uikit::Element list, uikit::Window& window, std::string_view id,
                                     const uikit::ScrollTarget& target, const uikit::ScrollbarRail& rail,
                                     const settings::ThemePalette& palette, float right = 0);

// How long the label stays after a fast scroll, and the speed (viewport lengths per
// second) above which a scroll counts as fast.
inline constexpr uikit::Duration kLabelAfterScroll = std::chrono::milliseconds(250);
inline constexpr float kFastScroll = 3.0f;

// Whether the position label shows: while the thumb is dragged, or for a short while
// after a fast scroll.
bool position_label_wanted(const uikit::ScrollbarRail::State& rail, uikit::TimePoint now);

// The row at the top of a list of `row_count` rows `row_height` px high scrolled by
// `offset` px, never past the last row; none for an empty list.
std::optional<std::size_t> top_row(float offset, float row_height, std::size_t row_count);

// The label beside the thumb of the rail `rail_id`, for this frame: shown while `text`
// is present, fading in over 90 ms and out over 240 ms (with the text it last showed);
// the record's timer redraws the window when a fast scroll's label is due to go.
// Nothing when there is no thumb or the fade is over.
uikit::Element position_label(uikit::Window& window, std::string_view rail_id, const uikit::ScrollTarget& target,
                              const uikit::ScrollbarRail& rail, scan::PositionLabel& label,
                              std::optional<std::string> text, bool dark);

}  // namespace quillon::app::ui::scrollbar
