#pragma once

#include <cstdint>
#include <optional>

#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/fwd.h"

// The wheel point of the file list's tabs, which keeps hover off after a wheel scroll
// until the pointer moves away from it.
namespace quillon::app::ui::window {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// Whether a pointer at `pointer` is still close enough to where the wheel last scrolled:
// less than 2 px away in x and in y.
bool keeps_wheel_point(uikit::Point<float> wheel_point, uikit::Point<float> pointer);
// The pointer moved over the list of tab `tab_id` (another tab's through its stored
// state): its wheel point goes once the pointer is 2 px or more away from it.
void reset_wheel_point(app::window::QuillonWindow& w, std::uint64_t tab_id, uikit::Point<float> pointer, WindowCx& cx);

}  // namespace quillon::app::ui::window
