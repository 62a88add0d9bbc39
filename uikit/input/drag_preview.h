#pragma once

#include <utility>

#include "uikit/app.h"

namespace quillon::uikit {

// A drag preview drawn by a view entity: `view` renders it every frame of the drag and
// lives until the drag ends.
template <typename V>
DragPreview drag_preview(Handle<V> view) {
    return DragPreview{[view = std::move(view)](Window& window) -> Element {
        return window.app().update(view, [&](V& v, Ctx<V>& cx) { return Element(v.render(window, cx)); });
    }};
}

}  // namespace quillon::uikit
