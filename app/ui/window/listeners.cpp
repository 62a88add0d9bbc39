/*
 * Drops a tab's stored wheel point once the pointer has moved far enough from it, and redraws only
 * then.
 */
#include "app/ui/window/listeners.h"

#include "app/scan/tab_host.h"
#include "app/window/state.h"
#include "uikit/element/hover_pause.h"

namespace quillon::app::ui::window {

using app::window::QuillonWindow;

namespace {

void redraw(QuillonWindow& w, WindowCx& cx) {
    (void)w.take_redraw();
    cx.notify();
}

}  // namespace

bool keeps_wheel_point(uikit::Point<float> wheel_point, uikit::Point<float> pointer) {
    return !uikit::ends_hover_pause(wheel_point, pointer);
}

void reset_wheel_point(QuillonWindow& w, std::uint64_t tab_id, uikit::Point<float> pointer, WindowCx& cx) {
    bool dropped = false;
    (void)scan::update_tab(w, tab_id, [&](scan::TabHost& host) {
        std::optional<uikit::Point<float>>& point = host.tab.wheel_point;
        if (point && !keeps_wheel_point(*point, pointer)) {
            point.reset();
            dropped = true;
        }
    });
    // The redraw waits until the tab's update has ended, and pointer moves that drop nothing, or
    // find no wheel point, cost no frame.
    if (dropped) redraw(w, cx);
}

}  // namespace quillon::app::ui::window
