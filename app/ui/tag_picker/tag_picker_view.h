#pragma once

#include <cstddef>

#include "uikit/element/element.h"
#include "uikit/element/list.h"

namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit

namespace quillon::app::settings {
struct ThemePalette;
}  // namespace quillon::app::settings
namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The tag picker's drawing: a card near the top of the window holding the filter field,
// the rows for its text with each tag's state on the items, and the colour swatches, on a
// clear backdrop that a press closes.
namespace quillon::app::ui::tag_picker {

// The list's geometry: its padding, each row's height and the gap between rows.
inline constexpr float kListPadding = 4;
inline constexpr float kRowHeight = 30;
inline constexpr float kRowGap = 1;

// Scrolls the list just enough that row `row` is wholly in view; nothing before the list
// has been laid out.
void reveal_row(const uikit::ScrollHandle& scroll, std::size_t row);

// The picker while the dialog slot holds it; no element otherwise.
uikit::Element render_tag_picker(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                 uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::tag_picker
