#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/browse/browser.h"
#include "app/scan/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "uikit/fwd.h"

// The crumbs of the status bar: the segments of the active tab's place, which of them fold
// into the "…" menu when the row is short of room, and what a hover, a click and a middle
// press on a crumb do. The drawing is the status bar's (app/ui/footer_crumbs.h); going to a
// crumb's folder is the browser's (app/browse/browser.h) and the menu of the folded crumbs
// the folder menus' (app/browse/folder_menu.h).
namespace quillon::app::places {
struct PlacesRecord;
}  // namespace quillon::app::places

namespace quillon::app::browse {

struct BrowseRecord;

// The segments of the active tab's place, from its anchor (an aliased folder, a drive's
// root, Home, else the root) down to the folder shown: the tab and Home are the tab host's,
// a virtual view over the tab the browse record's, the aliases the settings' and the drives
// the places record's.
std::vector<BreadcrumbSegment> window_crumb_segments(const BrowseRecord& browse, const scan::TabHost& host,
                                                     const settings::Settings& settings,
                                                     const places::PlacesRecord& places,
                                                     const settings::CopyCatalog& catalog);

// Widths estimated from character counts alone, in px, which decide the folding.
inline constexpr float kCrumbCharWidth = 6.96f;
inline constexpr float kCrumbPadding = 12.0f;
inline constexpr float kCrumbSeparatorWidth = 18.96f;
inline constexpr float kCrumbMoreWidth = 18.96f;

// A crumb's estimated width: 6.96 px per character (scalar value) and 12 px.
float estimated_crumb_width(std::string_view label);

// The segments folded into the "…" menu, [begin, end) in path order; empty when every
// crumb shows. A fold that begins at 1 leaves the first crumb before "…"; one that begins
// at 0 leaves only the last crumb after it.
struct CrumbFold {
    std::size_t begin = 0;
    std::size_t end = 0;

    bool folds() const { return end > begin; }
    friend bool operator==(const CrumbFold&, const CrumbFold&) = default;
};

// The fold for a row `row_width` px wide (0 or less: not measured yet): every crumb when
// all fit, else the first crumb, "…" and as many of the last crumbs as fit (at least the
// last), else "…" and the last crumb. Two segments or fewer never fold.
CrumbFold fold_crumbs(std::span<const BreadcrumbSegment> segments, float row_width);

// Whether a click on a crumb opens its folder in a new tab: a click of the mouse released
// with Control held, whatever else is held. A click made from the keyboard never does.
bool crumb_click_opens_tab(const uikit::ClickEvent& click);

// The pointer entered or left crumb `number`: entering marks it hovered in the status
// bar's record (`crumb_hover`); leaving clears the mark only while this crumb holds it.
// Answers whether the window must be redrawn.
bool track_crumb_hover(std::optional<std::uint64_t>& crumb_hover, std::uint64_t number, bool entered);

}  // namespace quillon::app::browse
