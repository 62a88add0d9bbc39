#pragma once

#include <optional>
#include <string_view>

#include "app/settings/fwd.h"
#include "app/ui/title_bar/toolbar.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"
#include "uikit/platform/decorations.h"

// The title bar: the 44 px band across the top of the main window with the application
// menu button, back and forward, the tab area, the pane buttons, the search field, the
// view-mode switch, the tools and, when the window draws its own frame, the window
// buttons. Its empty parts move the window and a double press maximizes or restores it;
// the three drag fields of the window are all it keeps between frames.
namespace quillon::app::ui::title_bar {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

inline constexpr float kTitleBarHeight = 44;

// The bar, built anew from the window on every frame.
uikit::Element render_title_bar(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                uikit::Window& window, WindowCx& cx);

// The wrapper of every clickable group of the bar: it does not shrink, is never a drag
// field (a press on it neither moves the window nor counts towards a double press), and a
// left release over it gives the keyboard back where the window puts it.
uikit::Box title_bar_holder(uikit::Element element, WindowCx& cx);
// The release half of the holder alone.
uikit::Box refocus_on_release(uikit::Element element, WindowCx& cx);

// One of the window buttons: 46 by 44 px, its content centred, `hover` under the pointer,
// declared to the platform as the window's `kind` control.
uikit::Box window_control_button(std::string_view id, uikit::WindowControlArea kind, uikit::Rgba hover);

// The side-by-side button's record: present with two panes (drawn on, merging them on a
// click) or with one pane of several tabs (moving the shown tab into a new second pane).
std::optional<ToolbarButton> side_by_side_record(const app::window::QuillonWindow& w);

// The assistant button, present only while the assistant is on: named and tooltipped
// "Open Quillon AI", it opens the assistant's window or raises the open one.
std::optional<uikit::Element> render_assistant_button(app::window::QuillonWindow& w, uikit::Window& window);

// Whether a left press at `at` on the empty bar, at `now`, completes a double press with
// the one before: at most 500 ms later (a time that cannot be measured, the earlier press
// lying ahead of now, counts as within) and at most 6 px away on either axis.
bool is_double_press(const std::optional<app::window::TitlePress>& previous, uikit::TimePoint now,
                     uikit::Point<float> at);

}  // namespace quillon::app::ui::title_bar
