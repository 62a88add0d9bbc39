// The shortcut map over a main window on the test platform: opening and closing it, its
// filter with the clear button and the tour's note, what it draws for the bindings, and
// the choice of columns for its groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/keybindings.h"
#include "app/settings/shortcuts/shortcut_map.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/ui/overlays/shortcut_map_overlay.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "overlay_window.h"
#include "recording_text.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using settings::shortcuts::kShortcutGroups;
using settings::shortcuts::MapSection;

// Drives the map by key and pointer events against a window whose text goes through a recorder.
// The tests can thus check both which elements exist and which lines of text were laid out.
class ShortcutMapOverlay : public OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // The recorder has to be installed before start(), so that the window's text passes
        // through it from the first frame.
        t.app().set_text_system(text);
        ASSERT_TRUE(start(false, {1100, 720}));
    }

    void key(std::string name, Modifiers modifiers = {}, std::optional<std::string> typed = std::nullopt) {
        input(KeyDownEvent{std::move(name), modifiers, std::move(typed), false});
    }
    void toggle() {
        // No typed text goes with this key, so when the filter has the focus the shortcut closes
        // the map and adds no slash to the filter.
        Modifiers ctrl;
        ctrl.ctrl = true;
        key("/", ctrl);
    }
    void type(const std::string& typed) {
        // Every character is sent as a key with its text. A space needs the key name "space" while
        // its text stays " ".
        for (char c : typed) key(c == ' ' ? "space" : std::string(1, c), {}, std::string(1, c));
    }
    bool map_open() { return w().modal->kind() == window::ModalKind::ShortcutMap; }
    std::string filter_text() {
        const auto* map = w().modal->get<window::ShortcutMap>();
        // A closed map also gives an empty string, so an empty result alone doesn't show that the
        // map is open.
        return map ? t.app().read(map->filter).text : std::string();
    }
    // The lookup is for a whole line: a word inside a longer line isn't found.
    bool drawn(const std::string& line) { return text->family_of.contains(line); }
    // A main tour at the stop of this index.
    void tour_at(std::size_t index) {
        // The index must be that of an existing stop, since the loop steps forward until the guide
        // reaches it.
        act([&](QuillonWindow& win, Window&, WindowCx&) {
            win.tour->guide->start(false);
            while (win.tour->guide->state()->index < index) win.tour->guide->next();
        });
    }
    // running() is asked first because the guide's state is only read while a tour is under way.
    bool stop_done() { return w().tour->guide->running() && w().tour->guide->state()->step_done.has_value(); }

    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
    log::ScopedLogCapture logs{log::Level::Debug};
};

TEST_F(ShortcutMapOverlay, TheDefaultsShowFiveGroupsAndEveryBinding) {
    tour_at(11);
    toggle();
    ASSERT_TRUE(map_open());
    ASSERT_NE(find("shortcut-map"), nullptr);
    for (const char* title : {"NAVIGATE", "FILES", "VIEW", "TABS AND PANELS", "APP"})
        EXPECT_TRUE(drawn(title)) << title;
    EXPECT_TRUE(drawn("104 shortcuts"));
    EXPECT_NE(find("map-row-run-pins"), nullptr);
    EXPECT_NE(find("map-row-run-tabs"), nullptr);
    // The pins share the row "run-pins", so a single pin in the middle of the run must not get a
    // row of its own.
    EXPECT_EQ(find("map-row-open_pin_2"), nullptr) << "the run stands in one row";
    EXPECT_TRUE(drawn("Alt"));
    EXPECT_TRUE(drawn("9"));
    EXPECT_EQ(find("map-clear"), nullptr);
    EXPECT_TRUE(stop_done()) << "the tour's map stop saw the map open";
}

TEST_F(ShortcutMapOverlay, AnUnboundActionShowsNone) {
    act([](QuillonWindow& win, Window&, WindowCx&) {
        // An override with an empty list removes the keys of the action, not the action: its row
        // stays and shows "None" in place of keys.
        win.bindings = settings::effective_bindings({{"settings", {}}});
    });
    toggle();
    EXPECT_NE(find("map-row-settings"), nullptr);
    EXPECT_TRUE(drawn("None"));
}

TEST_F(ShortcutMapOverlay, TheFilterNarrowsClearsAndTellsTheTour) {
    tour_at(12);
    toggle();
    // A blank filter sits between empty and filled. There is text to clear, so the button appears,
    // but all shortcuts stay listed and the tour's stop isn't fulfilled.
    type(" ");
    EXPECT_EQ(filter_text(), " ");
    EXPECT_NE(find("map-clear"), nullptr) << "a blank filter shows the clear button";
    EXPECT_TRUE(drawn("104 shortcuts")) << "and filters nothing";
    EXPECT_FALSE(stop_done());

    // This is added to the space already there, so the filter now holds " zzqq".
    type("zzqq");
    EXPECT_TRUE(drawn("No shortcut has that name"));
    EXPECT_TRUE(drawn("0 shortcuts"));
    EXPECT_NE(find("map-no-match"), nullptr);
    EXPECT_TRUE(stop_done()) << "the tour's map search stop saw a filter";

    click(middle(found("map-clear").bounds));
    EXPECT_TRUE(map_open());
    EXPECT_EQ(filter_text(), "");
    EXPECT_EQ(find("map-clear"), nullptr);
}

TEST_F(ShortcutMapOverlay, TheMapsKeyEscapeAndTheDimLayerCloseItAndItReopensEmpty) {
    toggle();
    type("tab");
    // The second toggle comes while the filter has text in it. It must close the map and not be
    // taken as typing, and the text must not survive into the next opening.
    toggle();
    EXPECT_FALSE(map_open());
    EXPECT_TRUE(w().focus.is_focused(window()));

    toggle();
    EXPECT_EQ(filter_text(), "") << "each opening starts empty";
    key("escape");
    EXPECT_FALSE(map_open());
    EXPECT_TRUE(w().focus.is_focused(window()));

    toggle();
    const Bounds<float> panel = found("shortcut-map").bounds;
    // The point is 40 px in from the panel's left edge and 10 px below its top. Presses on the
    // panel must not fall through to the dim layer, which would close the map.
    press({panel.origin.x + 40, panel.origin.y + 10});
    EXPECT_TRUE(map_open()) << "a press on the panel stays there";
    press({20, 400});
    EXPECT_FALSE(map_open());
}

TEST_F(ShortcutMapOverlay, AFilterLeavingFewGroupsNarrowsThePanel) {
    // At the starting width of 1100 px four columns couldn't fit, as they need 288 * 4 + 22 = 1174
    // px. The window is widened first so that the unfiltered panel has its full width.
    t.platform().resize(main_window.id(), {2000, 900}, 1);
    t.run_until_parked();
    toggle();
    EXPECT_FLOAT_EQ(found("shortcut-map").bounds.size.width, 288 * 4 + 22);
    EXPECT_FLOAT_EQ(found("map-filter").bounds.size.width, found("shortcut-map").bounds.size.width - 2 - 40)
        << "the filter field spans the panel inside its margins";
    type("new");
    const std::vector<MapSection> sections =
        settings::shortcuts::shortcut_map_sections(w().bindings, w().catalog, "new", kShortcutGroups);
    // With four or more groups left the panel would be as wide as before and the next check would
    // prove nothing. Three groups give 886 px and two give 598.
    ASSERT_LE(sections.size(), 3u);
    EXPECT_FLOAT_EQ(found("shortcut-map").bounds.size.width, 288.0f * static_cast<float>(sections.size()) + 22);
}

// ---- Columns.

TEST(ShortcutMapColumns, TheContentWidthAndTheGroupsDecideTheCount) {
    struct Case {
        float width;
        std::size_t groups;
        std::size_t columns;
    };
    // The cases agree with whole columns of 288 px: 400 holds one and 1000 holds three. 2000 would
    // hold six but stops at four, and two groups get no more than two columns. No width or no
    // groups still gives one, so the caller never divides by zero.
    for (const Case c :
         {Case{400, 5, 1}, Case{1000, 5, 3}, Case{2000, 5, 4}, Case{2000, 2, 2}, Case{0, 5, 1}, Case{2000, 0, 1}}) {
        EXPECT_EQ(ui::overlays::map_column_count(c.width, c.groups), c.columns) << c.width << " " << c.groups;
    }
}

TEST(ShortcutMapColumns, ThreeColumnsTakeTheSplitWithTheSmallestSpreadAndNoEmptyColumn) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    const settings::EffectiveBindings bindings = settings::effective_bindings({});
    std::vector<double> weights;
    for (const MapSection& section : settings::shortcuts::shortcut_map_sections(bindings, catalog, "", kShortcutGroups))
        weights.push_back(ui::overlays::map_group_weight(section.rows.size()));
    // The search below is written for five groups in three columns, so another number of groups
    // has to stop the test here.
    ASSERT_EQ(weights.size(), 5u);

    const auto spread = [&](const std::vector<std::size_t>& columns) {
        std::vector<double> totals(3, 0);
        for (std::size_t g = 0; g < columns.size(); ++g) totals[columns[g]] += weights[g];
        // Weights are positive, so a total of zero means an empty column. Infinity makes such a
        // split lose to every other.
        if (std::ranges::any_of(totals, [](double total) { return total == 0; }))
            return std::numeric_limits<double>::infinity();
        return std::ranges::max(totals) - std::ranges::min(totals);
    };
    double best = std::numeric_limits<double>::infinity();
    std::vector<std::size_t> every(5, 0);
    // There are 3^5 = 243 ways to put five groups into three columns. The base-3 digits of the
    // code are the columns, with the last group taking the lowest digit: code 5 is 00012, so group
    // 3 goes to column 1, group 4 to column 2 and the others to column 0.
    for (int code = 0; code < 243; ++code) {
        for (int g = 4, rest = code; g >= 0; --g, rest /= 3) every[static_cast<std::size_t>(g)] = rest % 3;
        best = std::min(best, spread(every));
    }
    const std::vector<std::size_t> chosen = ui::overlays::map_columns(weights, 3);
    // Spreads are compared and not the splits, since several splits can be equally good, for
    // example the same one with two columns swapped.
    EXPECT_EQ(spread(chosen), best);
    // Infinity equals infinity, so the comparison above wouldn't by itself rule out an empty
    // column.
    EXPECT_TRUE(std::isfinite(spread(chosen))) << "no column is left empty";
}

TEST(ShortcutMapColumns, RowPartIdsReplaceTheRowPrefix) {
    // Only the leading "map-row-" is replaced. The rest is kept as it is, including the dash in
    // "run-pins", so the parts of a row can be found from the row's own id.
    EXPECT_EQ(ui::overlays::row_part_id("map-row-go_back", "map-label-"), "map-label-go_back");
    EXPECT_EQ(ui::overlays::row_part_id("map-row-run-pins", "map-keys-"), "map-keys-run-pins");
}

}  // namespace
}  // namespace quillon::app::testing
