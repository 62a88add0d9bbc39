// The rules of the window-wide view options, their result texts and the fixed columns.

#include <gtest/gtest.h>

#include "app/settings/view_options.h"
#include "app/settings/view_texts.h"

namespace {

using namespace quillon::app;
using quillon::GroupMode;
using quillon::SortKey;

// The function-local static is loaded on the first call and then shared by the tests in this file,
// so the returned reference stays valid between them.
const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// The options not set here keep the defaults of ViewOptions, so the whole-object comparisons
// further down also check that a change of sort key leaves them alone.
settings::ViewOptions sorted_by(SortKey key, bool descending) {
    settings::ViewOptions options;
    options.sort_key = key;
    options.descending = descending;
    return options;
}

TEST(ViewOptions, SortKeyChoicesFollowTheDirectionRule) {
    struct Case {
        settings::ViewOptions from;
        SortKey key;
        bool descending;
    };
    // Switching to another key sets that key's own direction instead of carrying the old one over:
    // size descending becomes kind ascending, while name ascending becomes size descending.
    // Choosing the current key again must not flip the direction.
    const Case choices[] = {
        {sorted_by(SortKey::name, false), SortKey::size, true},
        {sorted_by(SortKey::size, true), SortKey::kind, false},
        {sorted_by(SortKey::modified, true), SortKey::modified, true},
        {sorted_by(SortKey::name, true), SortKey::name, true},  // the current key keeps its direction
        {sorted_by(SortKey::size, false), SortKey::created, true},
    };
    for (const Case& c : choices) {
        const settings::ViewOptions after = settings::with_sort_key(c.from, c.key);
        EXPECT_EQ(after.sort_key, c.key);
        // The label key is printed on failure because the loop alone would not tell which row
        // broke.
        EXPECT_EQ(after.descending, c.descending) << settings::sort_key_label_key(c.key);
    }

    // Stepping to the next key follows the same direction rule, so kind descending wraps to name
    // ascending. The four steps checked here chain as kind, name, modified, created, size.
    EXPECT_EQ(settings::with_next_sort_key(sorted_by(SortKey::kind, true)), sorted_by(SortKey::name, false));
    EXPECT_EQ(settings::with_next_sort_key(sorted_by(SortKey::name, false)), sorted_by(SortKey::modified, true));
    EXPECT_EQ(settings::next_sort_key(SortKey::modified), SortKey::created);
    EXPECT_EQ(settings::next_sort_key(SortKey::created), SortKey::size);
}

TEST(ViewOptions, GroupCycleVisitsEveryModeOnce) {
    const GroupMode order[] = {GroupMode::none,     GroupMode::kind, GroupMode::category,
                               GroupMode::modified, GroupMode::size, GroupMode::initial};
    // The modulo closes the cycle: at i = 5 the expected successor is order[0], so initial must
    // lead back to none.
    for (std::size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(settings::next_group_mode(order[i]), order[(i + 1) % std::size(order)]);
}

TEST(ViewOptions, ResultTexts) {
    // The flag means descending, and its wording depends on the key: true reads "newest first" for
    // a date but "Z to A" for kind.
    EXPECT_EQ(settings::echo_sorted(catalog(), true, SortKey::modified),
              "Sorted by Date modified, newest first. Applies to every folder.");
    EXPECT_EQ(settings::echo_sorted(catalog(), false, SortKey::size),
              "Sorted by Size, smallest first. Applies to every folder.");
    EXPECT_EQ(settings::echo_sorted(catalog(), true, SortKey::kind),
              "Sorted by Kind, Z to A. Applies to every folder.");
    EXPECT_EQ(settings::sort_direction_label(catalog(), SortKey::created, false), "oldest first");
    EXPECT_EQ(settings::echo_grouped(catalog(), GroupMode::none), "Grouping off. Applies to every folder.");
    EXPECT_EQ(settings::echo_grouped(catalog(), GroupMode::initial), "Grouped by Name. Applies to every folder.");
    // True gives the text for folders mixed with files and false the one for folders on top, so
    // the argument is not the state that the text announces.
    EXPECT_EQ(settings::echo_folders_first(catalog(), true), "Folders sort with files. Applies to every folder.");
    EXPECT_EQ(settings::echo_folders_first(catalog(), false), "Folders sit on top. Applies to every folder.");
    EXPECT_EQ(settings::echo_view_reset(catalog()), "Back to the default view.");
}

TEST(ViewOptions, ResetViewOfferedOnlyAwayFromTheDefault) {
    EXPECT_EQ(settings::reset_view_label(catalog(), settings::kDefaultView), std::nullopt);
    // This ties the two sources of defaults together; if they drifted apart, untouched settings
    // would be offered a reset.
    EXPECT_EQ(settings::view_options_of(settings::Settings::defaults()), settings::kDefaultView);

    // Each copy departs from the default in exactly one option, so a comparison that forgot an
    // option would fail for its entry. If a default is ever changed to the value assigned below,
    // that entry equals the default and needs another value.
    settings::ViewOptions changed[5] = {settings::kDefaultView, settings::kDefaultView, settings::kDefaultView,
                                        settings::kDefaultView, settings::kDefaultView};
    changed[0].descending = true;
    changed[1].folders_first = false;
    changed[2].natural_names = false;
    changed[3].sort_key = SortKey::kind;
    changed[4].group_mode = GroupMode::none;
    for (const settings::ViewOptions& options : changed)
        EXPECT_EQ(settings::reset_view_label(catalog(), options), "Reset view");
}

TEST(ViewOptions, SettingsCarryTheOptions) {
    settings::Settings settings;
    // The values are positional: descending, the two flags for folders and natural names, then key
    // and group mode. Reordering the bool members would still compile.
    const settings::ViewOptions options{true, false, false, SortKey::size, GroupMode::initial};
    settings::store_view_options(settings, options);
    EXPECT_EQ(settings.sort, SortKey::size);
    EXPECT_TRUE(settings.sort_descending);
    EXPECT_FALSE(settings.folders_first);
    EXPECT_FALSE(settings.natural_names);
    EXPECT_EQ(settings.group, GroupMode::initial);
    // Reading back what was stored must give equal options, so a new option has to be handled in
    // both directions.
    EXPECT_EQ(settings::view_options_of(settings), options);
    // The sort spec takes over everything except the group mode.
    EXPECT_EQ(options.sort_spec(), (quillon::SortSpec{true, false, false, SortKey::size}));
}

TEST(ViewOptions, HiddenItemsMenuChecksTheCurrentMode) {
    const auto entries = settings::hidden_items_menu(catalog(), settings::HiddenMode::show);
    // The assertion ends the test here if the count is wrong, before the indexing below could run
    // past the end.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (settings::HiddenItemsEntry{"Hide", settings::HiddenMode::hide, false}));
    EXPECT_EQ(entries[1], (settings::HiddenItemsEntry{"Show", settings::HiddenMode::show, true}));
    EXPECT_EQ(entries[2], (settings::HiddenItemsEntry{"Only hidden", settings::HiddenMode::only, false}));
}

TEST(ViewOptions, StoredColumnWidthsBelowTheMinimumCountAsNone) {
    // The three values are the width to use, the column's minimum and whether a stored width was
    // taken. A stored 120 is below 132 and falls back to the default 148, not to the minimum.
    EXPECT_EQ(settings::column_width(settings::FixedColumn::date, {}), (settings::ColumnWidth{148, 132, false}));
    EXPECT_EQ(settings::column_width(settings::FixedColumn::date, {{"date", 120}}),
              (settings::ColumnWidth{148, 132, false}));
    EXPECT_EQ(settings::column_width(settings::FixedColumn::date, {{"date", 140}}),
              (settings::ColumnWidth{140, 132, true}));
    // The minimum itself is still accepted as a stored width.
    EXPECT_EQ(settings::column_width(settings::FixedColumn::date, {{"date", 132}}),
              (settings::ColumnWidth{132, 132, true}));
    // Only the entry under the column's own name counts, so kind ignores the width stored for
    // date.
    EXPECT_EQ(settings::column_width(settings::FixedColumn::kind, {{"date", 140}}),
              (settings::ColumnWidth{100, 80, false}));
    EXPECT_EQ(settings::column_width(settings::FixedColumn::size, {{"size", 300}}),
              (settings::ColumnWidth{300, 64, true}));
    EXPECT_EQ(settings::column_name(settings::FixedColumn::size), "size");

    // Dragging clamps where a stored width would be dropped: 10 becomes the minimum 64 and 900
    // becomes 600. Fractions round to the nearest integer, so 150.6 gives 151.
    EXPECT_EQ(settings::dragged_column_width(settings::FixedColumn::size, 10), 64);
    EXPECT_EQ(settings::dragged_column_width(settings::FixedColumn::kind, 900), 600);
    EXPECT_EQ(settings::dragged_column_width(settings::FixedColumn::date, 150.6), 151);
}

}  // namespace
