#include "app/ui/settings_view/section_anchor.h"

#include <algorithm>

#include "app/window/state.h"
#include "uikit/app.h"
#include "uikit/element/list.h"

namespace quillon::app::ui::settings_view {

RevealStep reveal_step(std::uint8_t count, std::optional<AnchorPlace> place) {
    RevealStep step;
    step.count = count > 0 ? count - 1 : 0;
    if (place) {
        // The area shows its content from `offset` down, so the anchor's own place in the
        // content is the offset that puts it at the top.
        step.offset = std::clamp(place->top_in_content, 0.0f, std::max(0.0f, place->max_offset));
        step.count = 0;
        step.another_frame = true;
    } else {
        step.another_frame = step.count > 0;
    }
    return step;
}

uikit::Element section_scroll_anchor(const app::settings::SettingsPageRecord& page,
                                     std::uint8_t app::settings::SettingsPageRecord::*request,
                                     const uikit::ScrollHandle& scroll, uikit::Ctx<app::window::QuillonWindow>& cx) {
    uikit::Box anchor;
    anchor.w(uikit::frac(1)).h(uikit::px(0)).shrink_0();
    if (page.*request == 0) return anchor;
    // Laid out inside the scroll area, whose own layout of this frame is known by then.
    anchor.on_bounds([weak = cx.weak_handle(), request, scroll = uikit::ScrollHandle(scroll)](
                         uikit::Bounds<float> bounds, uikit::App& app) mutable {
        auto strong = weak.upgrade();
        if (!strong) return;
        app.update(*strong, [&](app::window::QuillonWindow& win, uikit::Ctx<app::window::QuillonWindow>& wcx) {
            if ((*win.settings_page).*request == 0) return;
            std::optional<AnchorPlace> place;
            if (scroll.viewport().size.height > 0)
                place = AnchorPlace{bounds.origin.y - scroll.top() + scroll.offset(), scroll.max_offset()};
            const RevealStep step = reveal_step((*win.settings_page).*request, place);
            (*win.settings_page).*request = step.count;
            if (step.offset) scroll.set_offset(*step.offset);
            if (step.another_frame) wcx.notify();
        });
    });
    return anchor;
}

}  // namespace quillon::app::ui::settings_view
