#pragma once

#include <vector>

#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/fwd.h"

// Where the title-bar search looks, and the popup in which the user chooses it: this
// folder, it and its subfolders, or Home, with the rebuild of the name index. The field's
// chip and the menu read the same scope, the one the search really uses.
namespace quillon::app::ui::title_bar {

// The scope searches use now: this folder inside a connected-storage folder or while the
// query is typed into the file list, otherwise the setting.
settings::SearchScope effective_search_scope(const app::window::QuillonWindow& w);

// The menu's rows: "Search in", the three scopes with the effective one checked (the two
// wider ones disabled inside connected storage), a separator, "Refresh index" (enabled
// for the wider scopes) and, inside connected storage, the note that explains why.
std::vector<app::window::commands::OverlayMenuItem> search_scope_items(const app::window::QuillonWindow& w);

// Opens the menu at `anchor` in place of whatever the dialog slot holds.
void search_scope_menu(app::window::QuillonWindow& w, uikit::Point<float> anchor,
                       uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::title_bar
