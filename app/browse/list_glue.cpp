#include "app/browse/list_glue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/browse/grid_lines.h"
#include "app/browse/info_card.h"
#include "app/scan/navigation.h"
#include "app/window/reveal_glow.h"
#include "app/window/state.h"

namespace quillon::app::browse {

namespace {

// The change that counts as a new size.
constexpr float kSizeStep = 0.5f;

std::uint8_t strategy_code(uikit::ScrollStrategy strategy) {
    switch (strategy) {
        case uikit::ScrollStrategy::Top:
            return 0;
        case uikit::ScrollStrategy::Center:
            return 1;
        case uikit::ScrollStrategy::Nearest:
            break;
    }
    return 3;
}

}  // namespace

float list_row_height(settings::ViewMode mode, std::uint16_t icon_size) {
    const float icon = icon_size;
    switch (mode) {
        case settings::ViewMode::compact:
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
    const float usable = width > 0 ? width - 24 : 696;
    const float columns = std::floor(usable / (static_cast<float>(icon_size) + 56));
    if (!(columns >= 1)) return 1;
    if (columns >= static_cast<float>(std::numeric_limits<std::size_t>::max()))
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(columns);
}

void viewport_resized(window::QuillonWindow& w, std::uint64_t tab_id, uikit::Size<float> size) {
    (void)scan::update_tab(w, tab_id, [&](scan::TabHost&) {
        scan::TabState& tab = w.tab;
        const uikit::Size<float> old = tab.list_viewport;
        if (std::abs(size.width - old.width) < kSizeStep && std::abs(size.height - old.height) < kSizeStep) return;
        tab.list_viewport = size;
        if (w.view_mode != settings::ViewMode::grid) return;
        const std::uint16_t icon = w.settings.icon_size.grid;
        if (grid_column_count(old.width, icon) != grid_column_count(size.width, icon)) scroll_to_focus(w);
        w.redraw();
    });
}

void list_scroll_wheel(window::QuillonWindow& w, std::uint64_t tab_id, const uikit::ScrollWheelEvent& wheel) {
    close_info_card(w);
    (void)scan::update_tab(w, tab_id, [&](scan::TabHost&) {
        w.tab.wheel_point = wheel.position;
        if (wheel.delta.unit == uikit::ScrollDelta::Unit::Lines) w.tab.wheel_in_lines = true;
        (w.view_mode == settings::ViewMode::grid ? w.tab.grid_smooth : w.tab.list_smooth).wheel_pending = true;
    });
}

void scroll_to_row(window::QuillonWindow& w, std::size_t row, uikit::ScrollStrategy strategy, bool force) {
    if (w.view_mode == settings::ViewMode::grid) {
        scroll_grid_to_row(w, w.settings, row, strategy_code(strategy));
        return;
    }
    w.tab.list_scroll.scroll_to_item(row, strategy, force);
    w.redraw();
}

void scroll_row_into_view(window::QuillonWindow& w, std::size_t row, uikit::ScrollStrategy strategy) {
    scroll_to_row(w, row, strategy, true);
}

void scroll_to_focus(window::QuillonWindow& w) {
    const FolderModel& model = w.tab.model;
    const std::optional<std::string>& name = model.focus() ? model.focus() : model.tracked_name;
    if (!name) return;
    const auto row = scan::find_row_by_name(w.tab.shown_listing, *name);
    if (!row) return;
    const auto strategy =
        window::reveal_glow_pending(w) ? uikit::ScrollStrategy::Center : uikit::ScrollStrategy::Nearest;
    scroll_row_into_view(w, *row, strategy);
}

void reset_list_layout(window::QuillonWindow& w) {
    w.tab.grid_lines.reset();
    for (scan::TabState& tab : w.other_tabs) tab.grid_lines.reset();
}

void reset_list_scroll(scan::TabState& tab) {
    tab.list_scroll.set_offset(0);
    tab.list_scroll.state().pending.reset();
    tab.grid_scroll.scroll_to({});
}

void retry_folder(window::QuillonWindow& w) {
    w.tab.needs_access.reset();
    scan::rescan_folder(w);
}

void slow_drive_go_back(window::QuillonWindow& w) {
    scan::TabState& tab = w.tab;
    tab.scan_task.reset();
    tab.scanning = false;
    tab.load_started.reset();
    if (!tab.back.empty()) {
        std::filesystem::path previous = std::move(tab.back.back());
        tab.back.pop_back();
        tab.forward.push_back(tab.folder);
        scan::show_folder(w, std::move(previous));
    } else {
        scan::navigate_to(w, w.home);
    }
}

void slow_drive_keep_waiting(window::QuillonWindow& w) {
    w.tab.keep_waiting = true;
    w.redraw();
}

}  // namespace quillon::app::browse
