/*
 * Turns what the list and grid elements report into changes of tab state, and sends requests to
 * show a row on to the scroller of the view in use. Size and wheel events name their tab and go
 * through scan::update_tab, inside which host.tab stands for that tab. Showing the focused item
 * starts from its name, finds its row in the shown listing and passes through scroll_to_row, which
 * splits grid from list.
 */
#include "app/browse/list_glue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/browse/grid_lines.h"
#include "app/browse/info_card.h"
#include "app/browse/info_card_record.h"
#include "app/browse/reveal_glow.h"
#include "app/scan/navigation.h"
#include "app/scan/tab.h"
#include "app/scan/tab_host.h"

namespace quillon::app::browse {

namespace {

// The change that counts as a new size.
constexpr float kSizeStep = 0.5f;

}  // namespace

float list_row_height(settings::ViewMode mode, std::uint16_t icon_size) {
    const float icon = icon_size;
    switch (mode) {
        case settings::ViewMode::compact:
            // The floor matters for small icons: 16 px gives 26, raised to 30, while 24 px gives
            // 34.
            return std::max(icon + 10, 30.0f);
        case settings::ViewMode::details:
            return icon + 18;
        case settings::ViewMode::preview:
            return std::max(icon + 24, 64.0f);
        case settings::ViewMode::grid:
            break;
    }
    return icon + 60;
}

std::size_t grid_column_count(float width, std::uint16_t icon_size) {
    // 720 px with 64 px icons: 696 / 120 = 5.8, so 5 columns. A width of zero or less also takes
    // the 696.
    const float usable = width > 0 ? width - 24 : 696;
    const float columns = std::floor(usable / (static_cast<float>(icon_size) + 56));
    if (!(columns >= 1)) return 1;
    // Converting a float beyond the range of size_t is undefined, so a huge or infinite width is
    // capped first.
    if (columns >= static_cast<float>(std::numeric_limits<std::size_t>::max()))
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(columns);
}

void viewport_resized(scan::TabHost& host, settings::ViewMode mode, const settings::Settings& settings,
                      std::uint64_t tab_id, uikit::Size<float> size) {
    (void)scan::update_tab(host, tab_id, [&](scan::TabHost&) {
        scan::TabState& tab = host.tab;
        const uikit::Size<float> old = tab.list_viewport;
        // Compared with the stored size, not the last reported one, so small steps add up: from
        // 100 px, 100.3 is skipped but 100.6 is stored.
        if (std::abs(size.width - old.width) < kSizeStep && std::abs(size.height - old.height) < kSizeStep) return;
        tab.list_viewport = size;
        if (mode != settings::ViewMode::grid) return;
        const std::uint16_t icon = settings.icon_size.grid;
        // One pixel can be enough: with 64 px icons a width of 744 holds 6 columns and 743 holds
        // 5, which moves the items to other lines.
        if (grid_column_count(old.width, icon) != grid_column_count(size.width, icon))
            scroll_to_focus(host, mode, settings);
        host.redraw();
    });
}

void list_scroll_wheel(scan::TabHost& host, InfoCardRecord& info_card, settings::ViewMode mode, std::uint64_t tab_id,
                       const uikit::ScrollWheelEvent& wheel) {
    if (drop_info_card(info_card)) host.redraw();
    (void)scan::update_tab(host, tab_id, [&](scan::TabHost&) {
        host.tab.wheel_point = wheel.position;
        if (wheel.delta.unit == uikit::ScrollDelta::Unit::Lines) host.tab.wheel_in_lines = true;
        (mode == settings::ViewMode::grid ? host.tab.grid_smooth : host.tab.list_smooth).wheel_pending = true;
    });
}

void scroll_to_row(scan::TabHost& host, settings::ViewMode mode, const settings::Settings& settings, std::size_t row,
                   uikit::ScrollStrategy strategy, bool force) {
    if (mode == settings::ViewMode::grid) {
        scroll_grid_to_row(host, settings, row, strategy);
        return;
    }
    host.tab.list_scroll.scroll_to_item(row, strategy, force);
    host.redraw();
}

void scroll_row_into_view(scan::TabHost& host, settings::ViewMode mode, const settings::Settings& settings,
                          std::size_t row, uikit::ScrollStrategy strategy) {
    scroll_to_row(host, mode, settings, row, strategy, true);
}

void scroll_to_focus(scan::TabHost& host, settings::ViewMode mode, const settings::Settings& settings) {
    const FolderModel& model = host.tab.model;
    const std::optional<std::string>& name = model.focus() ? model.focus() : model.tracked_name;
    if (!name) return;
    // The row is looked up in the shown listing, since rows of folders opened in place shift the
    // ones below them.
    const auto row = scan::find_row_by_name(host.tab.shown_listing, *name);
    if (!row) return;
    const auto strategy = reveal_glow_pending(host) ? uikit::ScrollStrategy::Center : uikit::ScrollStrategy::Nearest;
    scroll_row_into_view(host, mode, settings, *row, strategy);
}

void reset_list_layout(scan::TabHost& host) {
    host.tab.grid_lines.reset();
    for (scan::TabState& tab : host.other_tabs) tab.grid_lines.reset();
}

void reset_list_scroll(scan::TabState& tab) {
    tab.list_scroll.set_offset(0);
    // A scroll still waiting would otherwise move the list away from the top again at the next
    // layout.
    tab.list_scroll.state().pending.reset();
    tab.grid_scroll.scroll_to({});
}

void retry_folder(scan::TabHost& host) {
    host.tab.needs_access.reset();
    scan::rescan_folder(host);
}

void slow_drive_go_back(scan::TabHost& host) {
    scan::TabState& tab = host.tab;
    tab.scan_task.reset();
    tab.scanning = false;
    tab.load_started.reset();
    if (!tab.back.empty()) {
        // The history is edited before the folder changes: with A and B on the back list and C on
        // show, B is shown, A stays on the back list and C joins the forward list.
        std::filesystem::path previous = std::move(tab.back.back());
        tab.back.pop_back();
        tab.forward.push_back(tab.folder);
        scan::show_folder(host, std::move(previous));
    } else {
        scan::navigate_to(host, host.home);
    }
}

void slow_drive_keep_waiting(scan::TabHost& host) {
    host.tab.keep_waiting = true;
    host.redraw();
}

}  // namespace quillon::app::browse
