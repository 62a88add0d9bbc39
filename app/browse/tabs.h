#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/browse/pane.h"
#include "app/settings/fwd.h"
#include "uikit/fwd.h"

namespace quillon {
struct KeyModifiers;
}

// The window's tabs in one or two panes: the panes' bookkeeping, and every operation that
// opens, shows, reorders, moves between panes and closes tabs. The tab states themselves
// are the window's `tab` (the current one, in place) and `other_tabs` (the rest, in no
// order); each pane lists its tabs' ids left to right. Main thread only; every operation
// marks the window for a redraw when it changed something, and an id that no pane holds
// changes nothing.
namespace quillon::app::browse {

class BrowseHost;

// The first pane's share of the width never leaves this range.
inline constexpr float kMinSplitShare = 0.2f;
inline constexpr float kMaxSplitShare = 0.8f;

// Where a tab stands: its pane and its index there.
struct TabPlace {
    std::size_t pane = 0;
    std::size_t index = 0;
    bool operator==(const TabPlace&) const = default;
};

// The first place of the id, walking the panes and their tabs in order.
std::optional<TabPlace> find_tab(const std::vector<Pane>& panes, std::uint64_t tab_id);

enum class TabCycle : std::uint8_t { previous, next };
enum class TabSide : std::uint8_t { left, right };

// ---- Within a pane.

// Makes the tab the current one and its pane the focused one; the two tab states trade
// places by move. The search field takes the tab's query unless it was typed into the
// list.
void activate_tab(BrowseHost& host, std::uint64_t tab_id);
// A new tab on `folder` right of the pane's shown tab, shown, with its pane focused; its
// first scan starts. The pane must exist.
void open_tab_in_pane(BrowseHost& host, std::size_t pane, std::filesystem::path folder);
// The same in the focused pane, saying how to close it again.
void open_in_new_tab(BrowseHost& host, std::filesystem::path folder);
// A new tab on the current folder; the guided tour hears of it.
void new_tab(BrowseHost& host);
// Shows the tab, then opens a new tab on its folder right of it.
void duplicate_tab(BrowseHost& host, std::uint64_t tab_id);
// Tab `number` (1 to 8) of the focused pane; 9 or more is its last tab.
void go_to_tab(BrowseHost& host, unsigned number);
// The neighbouring tab of the focused pane, wrapping around.
void cycle_tab(BrowseHost& host, TabCycle direction);
// The shown tab of the other pane.
void switch_pane(BrowseHost& host);

// Closes one tab. A tab whose terminal runs a command asks first in the dialog slot and
// stays. False only for the window's last tab, which is left as it is: the caller closes
// the window instead.
bool close_tab(BrowseHost& host, std::uint64_t tab_id);
// Shows `keep`, then closes each listed tab; says how many were listed.
void close_tabs(BrowseHost& host, std::uint64_t keep, const std::vector<std::uint64_t>& tab_ids);
// Closes the other tabs of the tab's pane.
void close_other_tabs(BrowseHost& host, std::uint64_t tab_id);
// Closes the tabs right of the tab in its pane.
void close_tabs_right(BrowseHost& host, std::uint64_t tab_id);

// One place left or right within its pane; at the pane's edge it says so.
void move_tab(BrowseHost& host, std::uint64_t tab_id, TabSide side);
// To `target` within its pane (past the end: last), the pane showing the same tab.
void move_tab_within_pane(BrowseHost& host, std::uint64_t tab_id, std::size_t target);

// Whether the focused pane's shown tab is the current tab.
bool focused_tab_is_current(BrowseHost& host);

// ---- Two panes.

// One pane: opens a right pane with a tab on the current folder. Two: closes the pane
// without focus with its tabs, unless one of their terminals runs a command, which is
// asked about first.
void toggle_split(BrowseHost& host);
// Joins the right pane's tabs onto the end of the left pane's.
void merge_panes(BrowseHost& host);
// Exchanges the panes and their widths; the focus stays on the same tab.
void swap_panes(BrowseHost& host);
// Moves the tab to the end of the other pane, opening the split for one of several tabs
// and closing it when the tab was its pane's last.
void move_tab_to_other_pane(BrowseHost& host, std::uint64_t tab_id);
// Shows the folder in the other pane: its shown tab goes there, or a new right pane opens.
void open_in_other_pane(BrowseHost& host, std::filesystem::path folder);

// The divider dragged to `pointer_x` over the panes' area starting at `area_left`:
// the left pane's share, within the limits; none while the area has no width.
std::optional<float> divider_share(float pointer_x, float area_left, float area_width);

// ---- The session.

// Reopens a remembered session's tabs around the window's first tab, which shows the
// session's first folder: the rest of the first pane, then the second pane, each pane
// showing its remembered tab (at most its last) and the remembered pane focused.
void restore_session_tabs(BrowseHost& host, const settings::Session& session);

}  // namespace quillon::app::browse
