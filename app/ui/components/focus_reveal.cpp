/*
 * Scrolls a page just far enough to show a newly focused stop, using the position the window's
 * frame holds for it.
 */
#include "app/ui/components/focus_reveal.h"

#include "uikit/element/list.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::components {

void reveal_keyboard_focus(uikit::ScrollHandle& scroll, std::optional<uikit::FocusId>& revealed, bool inside,
                           const uikit::Window& window) {
    const std::optional<uikit::FocusId> focused = window.focused();
    // Forgetting the stop here lets the same one be revealed again when keyboard focus returns to
    // it.
    if (!focused || !window.is_focus_visible() || !inside) {
        revealed.reset();
        return;
    }
    if (revealed == focused) return;
    const std::optional<uikit::ElementId> element = window.focused_element();
    const uikit::FoundElement* found = element ? window.frame().find(*element) : nullptr;
    const float view = scroll.viewport().size.height;
    // Leaves before `revealed` is set, so a later call tries again.
    if (!found || view <= 0) return;
    revealed = focused;
    // Converts window to content coordinates: 500 with a scroll top of 100 and offset 40 gives
    // 440.
    const float top = found->bounds.origin.y - scroll.top() + scroll.offset();
    scroll.set_offset(uikit::offset_for_item(scroll.offset(), view, top, found->bounds.size.height,
                                             uikit::ScrollStrategy::Nearest, false));
}

}  // namespace quillon::app::ui::components
