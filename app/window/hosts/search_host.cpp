#include "app/window/hosts/search_host.h"

#include <functional>
#include <string>

#include "app/browse/browser.h"
#include "app/browse/outline/outline.h"
#include "app/browse/preview_key.h"
#include "app/files/archive_actions.h"
#include "app/places/network/servers.h"
#include "app/places/places_record.h"
#include "app/places/workspace_rows.h"
#include "app/places/workspace_view.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/settings/settings_ops.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/server_host.h"
#include "app/window/panes/outline_host.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "app/window/window_link.h"
#include "core/utf8.h"
#include "search/walk_index.h"

namespace quillon::app::window::hosts {

scan::TabHost& WindowSearchHost::tabs() {
    return w_;
}

search::SearchFieldRecord& WindowSearchHost::field() {
    return *w_.search_field;
}

const settings::CopyCatalog& WindowSearchHost::catalog() {
    return w_.catalog;
}

settings::SearchScope WindowSearchHost::scope() {
    return w_.settings.search_scope;
}

void WindowSearchHost::save_scope(settings::SearchScope scope) {
    settings::save_settings(w_, [scope](settings::Settings& settings) { settings.search_scope = scope; });
}

bool WindowSearchHost::search_shown() {
    return hosts::search_active(w_);
}

bool WindowSearchHost::shows_virtual_view() {
    return hosts::shows_virtual_view(w_, w_.tab.id);
}

bool WindowSearchHost::in_connected_storage() {
    return hosts::in_connected_storage(w_);
}

std::vector<std::filesystem::path> WindowSearchHost::connected_storage() {
    std::vector<std::filesystem::path> out;
    for (const places::storage::ConnectedStorage& storage : w_.places->storage.connected) out.push_back(storage.path);
    return out;
}

startup::perf::PerfStats* WindowSearchHost::perf() {
    return w_.platform->perf ? &*w_.platform->perf : nullptr;
}

void WindowSearchHost::outline_rows_refreshed() {
    panes::WindowOutlineHost host(w_);
    browse::outline::outline_rows_refreshed(host);
}

void WindowSearchHost::follow_quick_view(const std::filesystem::path& item) {
    browse::follow_quick_view(browse_host(w_).ref(), item);
}

std::vector<std::size_t> WindowSearchHost::hit_order() {
    return places::list_row_order(places::grouped_workspace_entries(app::window::hosts::places_host(w_).ref()),
                                  places::shown_result_count(w_.tab));
}

std::size_t WindowSearchHost::hit_position(std::size_t hit) {
    return places::list_row_position(places::grouped_workspace_entries(app::window::hosts::places_host(w_).ref()),
                                     places::shown_result_count(w_.tab), hit);
}

void WindowSearchHost::reveal_in_folder(const std::filesystem::path& path) {
    browse::reveal_in_folder(browse_host(w_).ref(), path);
}

void WindowSearchHost::focus_file_list(uikit::Window& window) {
    window.focus(w_.focus);
}

search::SearchLink WindowSearchHost::link() {
    const WindowLink window(w_);
    return {window.tabs(), [window](const std::function<void(search::SearchHost&)>& fn) {
                return window.with([&](QuillonWindow& w) {
                    WindowSearchHost host(w);
                    fn(host);
                });
            }};
}

search::SearchPlace search_place(const QuillonWindow& w) {
    return search::SearchPlace{w.tab.folder, w.home, w.settings.search_scope, w.tab.query_typed_in_list,
                               hosts::in_connected_storage(w)};
}

void open_search_hit(QuillonWindow& w, std::size_t hit, uikit::Ctx<QuillonWindow>& cx) {
    const auto hits = w.tab.search.hits;
    if (!hits || hit >= hits->size()) return;
    const std::filesystem::path path = (*hits)[hit].path;
    const bool is_dir = (*hits)[hit].is_dir;
    // Rows of the Network view carry server addresses as their paths.
    const std::string text = lossy_utf8(path.native());
    if (text.find("://") != std::string::npos) {
        WindowServerHost host(w, cx);
        places::network::connect_server(host, text);
    } else {
        files::open_item(app::window::hosts::files_host(w).ref(), path,
                         is_dir ? files::IsFolder::yes : files::IsFolder::no);
    }
    w.redraw();
}

}  // namespace quillon::app::window::hosts
