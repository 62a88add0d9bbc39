/*
 * Answers whether the quick view is open and resets it on closing; the path alone decides, so an
 * optional without a value means closed.
 */
#include "app/window/quick_view_state.h"

#include <optional>
#include <utility>
#include <variant>

#include "app/browse/quick_view.h"
#include "app/window/state.h"

namespace quillon::app::window {

bool quick_view_open(const QuillonWindow& w) {
    return w.quick_view.path.has_value();
}

bool file_peek_shown(const QuillonWindow& w) {
    return w.quick_view.path && std::holds_alternative<browse::PeekFacts>(w.quick_view.content);
}

void close_quick_view(QuillonWindow& w) {
    // The exchange empties the path and tests the old one in a single step, so closing twice
    // resets nothing and asks for no second redraw.
    if (!std::exchange(w.quick_view.path, std::nullopt)) return;
    w.quick_view.content = browse::QuickViewLoading{};
    w.quick_view.size.reset();
    w.quick_view.is_folder = false;
    w.quick_view.detailed = false;
    w.quick_view.scroll = uikit::ScrollHandle();
    w.quick_view.rail = uikit::ScrollbarRail();
    w.quick_view.space_peek = {};
    w.redraw();
}

}  // namespace quillon::app::window
