#include "app/browse/preview_key.h"

#include "app/browse/browse_record.h"
#include "app/browse/quick_view.h"
#include "search/walk_index.h"

namespace quillon::app::browse {

std::optional<std::filesystem::path> cursor_item_path(BrowseHost& host) {
    const scan::TabState& tab = host.tab();
    if (host.search_shown()) {
        const scan::SearchState& search = tab.search;
        if (!search.hits || !search.selected_hit || *search.selected_hit >= search.hits->size()) return std::nullopt;
        return (*search.hits)[*search.selected_hit].path;
    }
    if (const std::optional<std::string>& name = tab.model.focus()) return tab.folder / *name;
    return std::nullopt;
}

void toggle_preview(BrowseHost& host) {
    browse::SpacePeek& peek = host.record().quick_view.space_peek;
    const bool shown = host.quick_view_open();
    if (shown && host.record().quick_view.detailed) {
        host.close_quick_view();
        peek = {};
        host.redraw();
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
        host.close_quick_view();
        host.redraw();
        return;
    }
    const std::optional<std::filesystem::path> item = cursor_item_path(host);
    if (!item) return;
    peek.space_held = false;
    peek.opened_by_space = true;
    peek.space_down = true;
    open_quick_view(host, *item, false);
}

void open_preview(BrowseHost& host, const std::filesystem::path& item) {
    // A tap of the key: no press is held down, so no release closes the view.
    host.record().quick_view.space_peek = {};
    host.record().quick_view.space_peek.opened_by_space = true;
    open_quick_view(host, item, false);
}

void preview_follow_cursor(BrowseHost& host) {
    if (const std::optional<std::filesystem::path> item = cursor_item_path(host)) follow_quick_view(host, *item);
}

void follow_quick_view(BrowseHost& host, const std::filesystem::path& item) {
    if (host.record().quick_view.space_peek.opened_by_space) open_quick_view(host, item, false);
}

}  // namespace quillon::app::browse
