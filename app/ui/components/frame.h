#pragma once

#include <optional>

#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"
#include "uikit/platform/decorations.h"

// The edge a window draws itself when the compositor leaves decorations to it: border,
// rounded corners, drop shadow, the transparent margin the shadow lies in, and the zones
// where the pointer resizes the window. The main window and the About window wrap their
// whole content in it. Also the areas that tell the platform where a window's own title
// bar and controls lie, which every window's title bar places.
namespace quillon::app::ui::components {

// The transparent margin around a client-side frame, in which its shadow is drawn. The
// corners are surfaces.h's window_corner_radii.
inline constexpr float kFrameInset = 10;
inline constexpr float kFrameBorderWidth = 1;
// The frame's drop shadow: black at this opacity, not offset, blurred by this radius.
inline constexpr float kFrameShadowOpacity = 0.4f;
inline constexpr float kFrameShadowBlur = 5;

// The room between the window's bounds and its content on each side: with client-side
// decorations the shadow margin and the border, 11 px, on every untiled side; nothing with
// server-side ones. Window coordinates less the left and top insets are content
// coordinates, which the popups and dialogs are placed in.
uikit::Edges<float> frame_insets(const uikit::Decorations& decorations);
// The window's content size: `viewport` less the insets.
uikit::Size<float> content_size(uikit::Size<float> viewport, const uikit::Edges<float>& insets);

// Wraps `content` in the window's frame, with `border_color` on the untiled sides, and
// sets the window's client inset (10 with client-side decorations, 0 otherwise). The
// outer element's id is "window-frame". A resizable window shows resize cursors over its
// edge zones; the press there is the window system's (its hit test starts the resize).
uikit::Element window_frame(uikit::Element content, uikit::Rgba border_color, uikit::Window& window);

// The edge under the pointer as the frame last painted it; none before any frame and
// while the pointer is off every edge. One value for the application.
std::optional<uikit::ResizeEdge> current_resize_edge(uikit::App& app);

// An element covering its parent that declares the parent's bounds to the platform as
// a window control of `kind`.
uikit::Canvas control_area(uikit::WindowControlArea kind);

}  // namespace quillon::app::ui::components
