#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings_types.h"
#include "core/ordering.h"

// The window-wide view options (how every listing is ordered and grouped), the rules of
// their changes and their result texts, and the widths of the details view's fixed
// columns. Storing, saving and re-sorting are the window's.
namespace quillon::app::settings {

// The order of the fields is the order they travel to a tab's sort thread.
struct ViewOptions {
    bool descending = false;
    bool folders_first = true;
    bool natural_names = true;
    SortKey sort_key = SortKey::name;
    GroupMode group_mode = GroupMode::category;

    SortSpec sort_spec() const { return {descending, folders_first, natural_names, sort_key}; }
    friend bool operator==(const ViewOptions&, const ViewOptions&) = default;
};

// What "Reset view" sets: by name, A to Z, folders first, natural names, by category.
inline constexpr ViewOptions kDefaultView{};

ViewOptions view_options_of(const Settings& settings);
// Copies the options into the record's sort, direction, folders-first, name-order and
// group fields.
void store_view_options(Settings& settings, const ViewOptions& options);

// Descending for the dates and size, ascending for name and kind.
bool initial_descending(SortKey key);

// The sort-by menu's choice: the same key keeps its direction, another takes its own
// initial direction.
ViewOptions with_sort_key(ViewOptions options, SortKey key);
ViewOptions with_direction(ViewOptions options, bool descending);
// The key after the current one in name → modified → created → size → kind → name.
SortKey next_sort_key(SortKey key);
ViewOptions with_next_sort_key(ViewOptions options);
// none → kind → category → modified → size → initial → none.
GroupMode next_group_mode(GroupMode mode);

// Whether the sort-by and group-by menus offer "Reset view".
bool differs_from_default(const ViewOptions& options);

// ---- Result texts and labels.

// The [sort_keys] key of a sort key and the [group_modes] key of a group mode.
std::string_view sort_key_label_key(SortKey key);
std::string_view group_mode_label_key(GroupMode mode);
// The [sort_directions] key: the key's family ("name", "date", "size", "kind"), then
// "_asc" or "_desc".
std::string sort_direction_key(SortKey key, bool descending);

// ---- Fixed columns of the details view.

enum class FixedColumn : std::uint8_t { kind = 0, date = 1, size = 2 };

// The settings' `column_widths` name of a column.
std::string_view column_name(FixedColumn column);

// A column's layout: exactly `width` when the user set it, else starting from the default
// and free to shrink down to `min_width`.
struct ColumnWidth {
    std::uint16_t width = 0;
    std::uint16_t min_width = 0;
    bool fixed = false;
    friend bool operator==(const ColumnWidth&, const ColumnWidth&) = default;
};

// A stored width below the column's minimum counts as none.
ColumnWidth column_width(FixedColumn column, const std::map<std::string, std::uint16_t>& widths);

// The width a drag of the column's edge stores: clamped to the minimum and 600, rounded.
std::uint16_t dragged_column_width(FixedColumn column, double width);

}  // namespace quillon::app::settings
