#pragma once

#include <optional>

#include "uikit/fwd.h"
#include "uikit/input/focus.h"

// Keeping the keyboard's stop in sight inside a scrolled page.
namespace quillon::app::ui::components {

// Scrolls `scroll`, with the least movement, so that the stop Tab has just moved the
// window's focus to shows whole; `inside` says whether that stop is laid out in the
// scrolled content. `revealed` keeps the stop last brought into view: the page scrolls once
// each time Tab moves the focus, and the wheel may take it away again. Called before the
// frame is laid out: Tab moves the focus between frames, so the last frame still says
// where the stop is.
void reveal_keyboard_focus(uikit::ScrollHandle& scroll, std::optional<uikit::FocusId>& revealed, bool inside,
                           const uikit::Window& window);

}  // namespace quillon::app::ui::components
