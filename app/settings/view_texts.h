#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/settings/view_options.h"

// The texts of the view options: the sort and group labels, the result lines after a
// change and the hidden-items menu, worded from the catalogue.
namespace quillon::app::settings {

std::string sort_direction_label(const CopyCatalog& catalog, SortKey key, bool descending);
// "Sorted by {key}, {direction}. Applies to every folder."
std::string echo_sorted(const CopyCatalog& catalog, bool descending, SortKey key);
// The text after a group mode was chosen.
std::string echo_grouped(const CopyCatalog& catalog, GroupMode mode);
// The text after folders first was flipped from `was_on`.
std::string echo_folders_first(const CopyCatalog& catalog, bool was_on);
std::string echo_view_reset(const CopyCatalog& catalog);

// The label of the menu entry "Reset view", or nothing while the default view is in force.
std::optional<std::string> reset_view_label(const CopyCatalog& catalog, const ViewOptions& options);

// ---- The hidden-items menu of the toolbar.

struct HiddenItemsEntry {
    std::string label;
    HiddenMode mode = HiddenMode::hide;
    bool checked = false;
    friend bool operator==(const HiddenItemsEntry&, const HiddenItemsEntry&) = default;
};
std::vector<HiddenItemsEntry> hidden_items_menu(const CopyCatalog& catalog, HiddenMode current);

}  // namespace quillon::app::settings
