#include "app/browse/preview_key.h"

#include "app/browse/browse_record.h"
#include "app/browse/quick_view.h"
#include "app/browse/search_shown.h"
#include "app/window/panes/quick_view_state.h"
#include "app/window/state.h"
#include "search/walk_index.h"

namespace quillon::app::browse {

std::optional<std::filesystem::path> cursor_item_path(const window::QuillonWindow& w) {
    if (browse::search_active(w)) {
        const scan::SearchState& search = w.tab.search;
        if (!search.hits || !search.selected_hit || *search.selected_hit >= search.hits->size()) return std::nullopt;
        return (*search.hits)[*search.selected_hit].path;
    }
    if (const std::optional<std::string>& name = w.tab.model.focus()) return w.tab.folder / *name;
    return std::nullopt;
}

void toggle_preview(window::QuillonWindow& w) {
    browse::SpacePeek& peek = w.browse->quick_view.space_peek;
    const bool shown = window::panes::quick_view_open(w);
    if (shown && w.browse->quick_view.detailed) {
        window::panes::close_quick_view(w);
        peek = {};
        w.redraw();
        return;
    }
    // The key's preview went away by other means: start afresh.
    if (!shown && peek.opened_by_space) peek = {};

    // The key's preview closes whether or not there is a cursor item (the menu's Quick
    // View opens it on the item under the pointer).
    if (peek.opened_by_space) {
        peek.space_held = false;
        peek.opened_by_space = false;
        peek.space_down = false;
        window::panes::close_quick_view(w);
        w.redraw();
        return;
    }
    const std::optional<std::filesystem::path> item = cursor_item_path(w);
    if (!item) return;
    peek.space_held = false;
    peek.opened_by_space = true;
    peek.space_down = true;
    open_quick_view(w, *item, false);
}

void open_preview(window::QuillonWindow& w, const std::filesystem::path& item) {
    // A tap of the key: no press is held down, so no release closes the view.
    w.browse->quick_view.space_peek = {};
    w.browse->quick_view.space_peek.opened_by_space = true;
    open_quick_view(w, item, false);
}

void preview_follow_cursor(window::QuillonWindow& w) {
    if (const std::optional<std::filesystem::path> item = cursor_item_path(w)) follow_quick_view(w, *item);
}

void follow_quick_view(window::QuillonWindow& w, const std::filesystem::path& item) {
    if (w.browse->quick_view.space_peek.opened_by_space) open_quick_view(w, item, false);
}

}  // namespace quillon::app::browse
