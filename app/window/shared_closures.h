#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "uikit/element/element.h"

// Small closures that several views and workers share, each one step, built once here so
// that every user gets the same behaviour.
namespace quillon::app::window {

// The hover listener of an element whose look others read: keeps the hover state in
// `cell` and redraws every window.
uikit::HoverListener hover_tracker(std::shared_ptr<bool> cell);

// One entry of the search-scope menu: its [search] label, the scope it sets, checked
// when it is the current scope, enabled by the caller.
struct SearchScopeEntry {
    std::string label;
    settings::SearchScope scope = settings::SearchScope::folder;
    bool checked = false;
    bool enabled = true;
    bool operator==(const SearchScopeEntry&) const = default;
};

SearchScopeEntry search_scope_entry(const settings::CopyCatalog& catalog, settings::SearchScope current,
                                    settings::SearchScope value, std::string_view key, bool enabled);

}  // namespace quillon::app::window
