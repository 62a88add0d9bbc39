/*
 * Changes icon sizes in the settings and keeps the list layout, the settings page's preview and
 * the thumb's slide in step with them. A change resets the layout, saves, then scrolls to the
 * focused item, and both entry points end in a redraw.
 */
#include "app/window/panes/icon_size_change.h"

#include <string_view>

#include "app/browse/list_glue.h"
#include "app/settings/icon_sizes.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_page_record.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/app.h"

namespace quillon::app::window::panes {
namespace {

using settings::IconSizes;
using settings::Settings;
using settings::ViewMode;

constexpr std::string_view kLog = "quillon::icon_size_card";

void redraw(QuillonWindow& w, WindowCx& cx) {
    w.redraw();
    w.take_redraw();
    cx.notify();
}

}  // namespace

void step_icon_size(QuillonWindow& w, ViewMode mode, std::int64_t size, WindowCx& cx) {
    // Taken before the save, while the window's settings still hold the old size.
    const std::uint8_t before = settings::icon_step_index(mode, w.settings.icon_size.of(mode));
    // Snapping works on a copy, so the old sizes remain for the comparison and the log line.
    IconSizes sizes = w.settings.icon_size;
    settings::snap_icon_size(sizes, mode, size);
    w.settings_page->icon_preview_mode = mode;
    if (sizes != w.settings.icon_size) {
        QLOG_DEBUG(kLog, "{} icon size {} -> {}", settings::setting_word(mode), w.settings.icon_size.of(mode),
                   sizes.of(mode));
        browse::reset_list_layout(w);
        settings::save_settings(w, [&sizes](Settings& settings) { settings.icon_size = sizes; });
        // Comes after the save because it is given the window's settings. Another mode's size does
        // not affect the list on show.
        if (mode == w.view_mode) browse::scroll_to_focus(w, w.view_mode, w.settings);
    }
    const std::uint8_t after = settings::icon_step_index(mode, sizes.of(mode));
    // Compares steps, not sizes: a new size that stays on the same step records no slide.
    if (after != before) {
        settings::IconPillAnimation& record = w.settings_page->icon_pill_animation;
        // Reads the previous mode, so it must come before the next line overwrites it. The first
        // slide gets generation 0, the one after it 1.
        record.generation = record.mode == settings::kNoPillAnimation ? 0 : record.generation + 1;
        record.mode = static_cast<std::uint8_t>(mode);
        record.from = before;
        record.to = after;
        record.at = cx.app().now();
    }
    redraw(w, cx);
}

void reset_all_icon_sizes(QuillonWindow& w, WindowCx& cx) {
    QLOG_DEBUG(kLog, "every icon size back to its default");
    browse::reset_list_layout(w);
    w.settings_page->icon_preview_mode = w.view_mode;
    w.settings_page->icon_pill_animation = {};
    settings::save_settings(w, [](Settings& settings) { settings.icon_size = IconSizes{}; });
    browse::scroll_to_focus(w, w.view_mode, w.settings);
    redraw(w, cx);
}

}  // namespace quillon::app::window::panes
