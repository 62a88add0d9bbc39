/*
 * Holds the rules for changing how listings are ordered and grouped, and for sizing the fixed
 * columns. The option functions take a value and return a changed one, so the caller decides when
 * store_view_options puts the result into the settings. Column widths start from one table of
 * defaults and minimums, which both the layout and the drag rule read.
 */
#include "app/settings/view_options.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quillon::app::settings {
namespace {

struct ColumnRule {
    std::string_view name;
    std::uint16_t default_width;
    std::uint16_t min_width;
};

// Indexed by the numeric value of FixedColumn (kind 0, date 1, size 2), so the rows must stay in
// that order.
constexpr ColumnRule kColumns[] = {{"kind", 100, 80}, {"date", 148, 132}, {"size", 90, 64}};
constexpr double kMaxColumnWidth = 600;

const ColumnRule& rule(FixedColumn column) {
    return kColumns[static_cast<std::size_t>(column)];
}

}  // namespace

// Filled by position. The first three fields are all bool, so the compiler would not notice two of
// them swapped.
ViewOptions view_options_of(const Settings& settings) {
    return {settings.sort_descending, settings.folders_first, settings.natural_names, settings.sort, settings.group};
}

void store_view_options(Settings& settings, const ViewOptions& options) {
    settings.sort = options.sort_key;
    settings.sort_descending = options.descending;
    settings.folders_first = options.folders_first;
    settings.natural_names = options.natural_names;
    settings.group = options.group_mode;
}

bool initial_descending(SortKey key) {
    return key == SortKey::modified || key == SortKey::created || key == SortKey::size;
}

// The comparison must come before the assignment, or the key would never look changed. Going from
// name ascending to size gives descending; choosing size again after turning it ascending leaves
// it ascending.
ViewOptions with_sort_key(ViewOptions options, SortKey key) {
    if (key != options.sort_key) options.descending = initial_descending(key);
    options.sort_key = key;
    return options;
}

ViewOptions with_direction(ViewOptions options, bool descending) {
    options.descending = descending;
    return options;
}

SortKey next_sort_key(SortKey key) {
    switch (key) {
        case SortKey::name:
            return SortKey::modified;
        case SortKey::modified:
            return SortKey::created;
        case SortKey::created:
            return SortKey::size;
        case SortKey::size:
            return SortKey::kind;
        case SortKey::kind:
            return SortKey::name;
    }
    return SortKey::name;
}

// Goes through with_sort_key, so each step also takes the new key's initial direction: size
// descending is followed by kind ascending.
ViewOptions with_next_sort_key(ViewOptions options) {
    return with_sort_key(options, next_sort_key(options.sort_key));
}

GroupMode next_group_mode(GroupMode mode) {
    switch (mode) {
        case GroupMode::none:
            return GroupMode::kind;
        case GroupMode::kind:
            return GroupMode::category;
        case GroupMode::category:
            return GroupMode::modified;
        case GroupMode::modified:
            return GroupMode::size;
        case GroupMode::size:
            return GroupMode::initial;
        case GroupMode::initial:
            return GroupMode::none;
    }
    return GroupMode::none;
}

bool differs_from_default(const ViewOptions& options) {
    return options != kDefaultView;
}

std::string_view sort_key_label_key(SortKey key) {
    return sort_key_word(key);
}

std::string_view group_mode_label_key(GroupMode mode) {
    return group_mode_word(mode);
}

// Both dates share one family, so created and modified, when descending, each give "date_desc".
std::string sort_direction_key(SortKey key, bool descending) {
    std::string_view family = "name";
    switch (key) {
        case SortKey::name:
            family = "name";
            break;
        case SortKey::modified:
        case SortKey::created:
            family = "date";
            break;
        case SortKey::size:
            family = "size";
            break;
        case SortKey::kind:
            family = "kind";
            break;
    }
    return fmt::format("{}_{}", family, descending ? "desc" : "asc");
}

std::string_view column_name(FixedColumn column) {
    return rule(column).name;
}

// For the date column, a stored 140 gives a fixed 140, while a stored 120 is under the minimum of
// 132 and falls back to the default 148, free to shrink.
ColumnWidth column_width(FixedColumn column, const std::map<std::string, std::uint16_t>& widths) {
    const ColumnRule& r = rule(column);
    const auto stored = widths.find(std::string(r.name));
    if (stored != widths.end() && stored->second >= r.min_width) return {stored->second, r.min_width, true};
    return {r.default_width, r.min_width, false};
}

// Clamping before the rounding keeps the result within the 16-bit type. For the kind column, 50
// becomes 80, 700 becomes 600 and 99.5 rounds to 100.
std::uint16_t dragged_column_width(FixedColumn column, double width) {
    const double clamped = std::clamp(width, static_cast<double>(rule(column).min_width), kMaxColumnWidth);
    return static_cast<std::uint16_t>(std::lround(clamped));
}

}  // namespace quillon::app::settings
