/*
 * Reads and resets the quick view's state in the window's browse record. A set path is what marks
 * the view as open, whatever the other fields hold.
 */
#include "app/window/panes/quick_view_state.h"

#include <optional>
#include <utility>
#include <variant>

#include "app/browse/browse_record.h"
#include "app/browse/quick_view.h"
#include "app/window/state.h"

namespace quillon::app::window::panes {

bool quick_view_open(const QuillonWindow& w) {
    return w.browse->quick_view.path.has_value();
}

bool file_peek_shown(const QuillonWindow& w) {
    return w.browse->quick_view.path && std::holds_alternative<browse::PeekFacts>(w.browse->quick_view.content);
}

void close_quick_view(QuillonWindow& w) {
    // Clears the path and tells whether one was set, so closing a closed view changes nothing and
    // asks for no redraw.
    if (!std::exchange(w.browse->quick_view.path, std::nullopt)) return;
    w.browse->quick_view.content = browse::QuickViewLoading{};
    w.browse->quick_view.size.reset();
    w.browse->quick_view.is_folder = false;
    w.browse->quick_view.detailed = false;
    // Fresh handles keep the next file from inheriting this one's scroll position.
    w.browse->quick_view.scroll = uikit::ScrollHandle();
    w.browse->quick_view.rail = uikit::ScrollbarRail();
    w.browse->quick_view.space_peek = {};
    w.redraw();
}

}  // namespace quillon::app::window::panes
