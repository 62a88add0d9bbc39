#pragma once

#include <functional>

#include "uikit/app.h"
#include "uikit/base/element_id.h"
#include "uikit/element/element.h"
#include "uikit/exec/executor.h"

namespace quillon::uikit {

// A tooltip's view: a small entity drawing what the element's builder gave it.
struct TooltipView {
    std::function<Element(Window&)> content;
    Element render(Window& window, Ctx<TooltipView>&) { return content ? content(window) : Element(); }
};

// What a tooltip shows; runs once, when the pointer has rested on the element.
using TooltipBuilder = std::function<std::function<Element(Window&)>(App&)>;

// Gives `box` a tooltip: when the pointer rests on it for `delay`, `build` runs once and
// its content is shown on a layer by the pointer (the element with id "tooltip"); it goes
// when the pointer leaves. `id` names the element among the window's tooltips; call this
// while rendering, every frame the box is drawn.
Box& tooltip(Window& window, Box& box, const ElementId& id, Duration delay, TooltipBuilder build);

// The priority of the tooltip layer: above menus and cards.
inline constexpr int tooltip_layer_priority = 5;

}  // namespace quillon::uikit
