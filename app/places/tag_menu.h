#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "app/menus/menu_rows.h"
#include "app/places/tag_cache.h"
#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "core/grouping.h"
#include "uikit/fwd.h"

// The ways to see and change tags outside the tag picker's own drawing: the context
// menu's Tags submenu, the rename-tag dialog, and the two click actions the tag picker
// attaches to its rows and colour swatches.
namespace quillon::app::places {

class PlacesHost;

// The mark of a tag colour before a menu row's label: its dot, or the empty ring of none.
menus::MenuColorDot tag_swatch(TagColor color);

// The Tags submenu for the menu's `items` (the context menu hands the selection when the
// clicked item is selected, else the clicked item alone): the heading, one entry per tag
// of the list, most recently used first (checked when every item carries it, its name
// after "– " when only some do), a separator, Remove All Tags (enabled when any item is
// tagged) and Edit Tags…. States come from the cache at this moment: the caller asks the
// items to load first (app/places/tags.h), so items still loading count as untagged.
std::vector<menus::OverlayMenuItem> tags_menu(const std::vector<settings::TagEntry>& tags,
                                              const settings::CopyCatalog& catalog, const TagCache& cache,
                                              const std::vector<std::filesystem::path>& items);

// Opens the rename-tag dialog in the dialog slot (replacing what it held) with a new field
// holding the name, caret after it, and gives the field the keyboard.
void open_rename_tag_dialog(PlacesHost& host, std::string name, uikit::Window& window);

// ---- The tag picker's click actions.

// A click on row `row` of the tag picker: applies it exactly as Enter applies the
// highlighted row.
void pick_tag_picker_row(PlacesHost& host, std::size_t row, uikit::Window& window);
// A click on a colour swatch of the tag picker: the picker takes it as its chosen colour
// while the slot still holds it; the window is redrawn either way.
void pick_tag_picker_color(PlacesHost& host, TagColor color);

}  // namespace quillon::app::places
