#include "app/ui/title_bar/scope_menu.h"

#include <string_view>
#include <utility>

#include "app/search/search.h"
#include "app/settings/copy.h"
#include "app/ui/title_bar/view_menus.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"

namespace quillon::app::ui::title_bar {

using app::window::QuillonWindow;
using app::window::commands::OverlayMenuItem;

settings::SearchScope effective_search_scope(const QuillonWindow& w) {
    if (app::window::hosts::in_connected_storage(w) || w.tab.query_typed_in_list) return settings::SearchScope::folder;
    return w.settings.search_scope;
}

std::vector<OverlayMenuItem> search_scope_items(const QuillonWindow& w) {
    const bool in_storage = app::window::hosts::in_connected_storage(w);
    const settings::SearchScope effective = effective_search_scope(w);
    struct Scope {
        settings::SearchScope scope;
        std::string_view key;
    };
    constexpr Scope kScopes[] = {{settings::SearchScope::folder, "scope_folder"},
                                 {settings::SearchScope::subfolders, "scope_subfolders"},
                                 {settings::SearchScope::home, "scope_home"}};

    std::vector<OverlayMenuItem> rows;
    rows.push_back(OverlayMenuItem::heading(settings::copy_text(w.catalog, "search", "scope_heading")));
    for (const Scope& s : kScopes) {
        const bool enabled = s.scope == settings::SearchScope::folder || !in_storage;
        const app::window::SearchScopeEntry entry =
            app::window::search_scope_entry(w.catalog, effective, s.scope, s.key, enabled);
        OverlayMenuItem row = OverlayMenuItem::entry(
            entry.label,
            app::window::commands::command_call(
                "set_search_scope", app::window::commands::payload::Choice{static_cast<std::uint8_t>(entry.scope)}));
        row.checked = entry.checked;
        row.enabled = entry.enabled;
        rows.push_back(std::move(row));
    }
    rows.push_back(OverlayMenuItem::separator());
    OverlayMenuItem refresh = OverlayMenuItem::entry(settings::copy_text(w.catalog, "search", "refresh"),
                                                     app::window::commands::command_call("rerun_search"));
    refresh.enabled = effective != settings::SearchScope::folder;
    rows.push_back(std::move(refresh));
    if (in_storage) rows.push_back(OverlayMenuItem::heading(settings::copy_text(w.catalog, "search", "cloud_note")));
    return rows;
}

void search_scope_menu(QuillonWindow& w, uikit::Point<float> anchor, uikit::Ctx<QuillonWindow>& cx) {
    open_view_menu(w, search_scope_items(w), anchor, cx);
}

}  // namespace quillon::app::ui::title_bar
