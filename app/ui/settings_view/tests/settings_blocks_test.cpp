// The settings page's blocks: the query words, the matching and its highlight ranges as
// tables, and a section drawn on the test platform with text 10 px per character.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/theme.h"
#include "app/ui/settings_view/settings_blocks.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace {

using namespace quillon;
using namespace quillon::app;
using namespace quillon::app::ui::settings_view;
using namespace quillon::uikit;

// Runs of separators leave no empty words behind, so an empty query and one made only of white
// space both give an empty list. The no-break space U+00A0 and the wide space U+3000 split words
// as a plain space does.
TEST(SettingsQueryWords, SplitAtUnicodeWhiteSpaceAndLowerCased) {
    struct Case {
        std::string query;
        SearchWords words;
    };
    for (const Case& c : {
             Case{"", {}}, Case{"   ", {}}, Case{"\t\n\u3000", {}}, Case{"  Foo   BAR ", {"foo", "bar"}},
             Case{"dark\u00A0theme\u3000Grid", {"dark", "theme", "grid"}}, Case{"ÄPFEL", {"äpfel"}},
             Case{"İ", {"i\u0307"}},  // the full mapping, not one letter for one
         }) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(query_words(c.query), c.words);
    }
}

// The two functions answer different questions. A match needs every word, while the ranges mark
// whichever words occur: {"theme", "grid"} on "Theme" is no match, yet the range {0, 5} is still
// expected. An empty word list matches any text and marks nothing.
TEST(SettingsMatching, EveryWordAnywhereAndRangesMergedOnTheShownText) {
    struct Case {
        std::string text;
        SearchWords words;
        bool matches;
        // Half-open byte offsets into the text as given, in text order and not in word order:
        // "dark", "theme" on "Theme Dark" gives {0, 5} before {6, 10}. Bytes are not letters: the
        // "ö" of "Größe" takes two, hence {2, 4}.
        std::vector<ByteRange> ranges;
    };
    for (const Case& c : {
             Case{"Settings", {}, true, {}},
             Case{"Settings", {"set", "settings"}, true, {{0, 8}}},
             Case{"Settings", {"tin"}, true, {{3, 6}}},
             Case{"Theme Dark", {"dark", "theme"}, true, {{0, 5}, {6, 10}}},
             Case{"Theme", {"e"}, true, {{2, 3}, {4, 5}}},
             Case{"abab", {"ab"}, true, {{0, 4}}},  // touching ranges become one
             Case{"aaa", {"aa"}, true, {{0, 3}}},   // and so do overlapping ones
             Case{"APPEARANCE", {"appearance"}, true, {{0, 10}}},
             Case{"Theme", {"theme", "grid"}, false, {{0, 5}}},
             // Its lower-case form is a byte longer: found, but shown plain.
             Case{"İstanbul", {"stanbul"}, true, {}},
             Case{"İstanbul", query_words("İSTANBUL"), true, {}},
             Case{"Größe", {"ö"}, true, {{2, 4}}},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(matches_words(c.text, c.words), c.matches);
        EXPECT_EQ(match_ranges(c.text, c.words), c.ranges);
    }
}

using View = quillon::uikit::testing::BuiltView;

// One window drawing a section "Sample" of three rows filtered by `words`, and two
// outlined buttons.
struct SectionScene {
    TestApp t;
    // Read by build() at each draw. Setting it alone redraws nothing, which is why search() also
    // asks for a frame.
    SearchWords words;
    settings::ThemePalette palette = settings::theme_palette(false);
    WindowId id;
    Window* window = nullptr;

    SectionScene() {
        // The text system has to be in place before the window opens, so that the first layout
        // already has the fixed widths highlights() divides by.
        t.app().set_text_system(std::make_shared<quillon::uikit::testing::FixedTextSystem>());
        auto opened = t.app().open_window<View>({.title = "blocks", .size = {600, 500}}, [this](Window&, App& app) {
            return app.create<View>([this](Ctx<View>&) { return View{[this](Window&) { return build(); }}; });
        });
        id = opened->id();
        window = t.app().window(id);
        // find() reads the window's current frame, so the first one must be drawn before a test
        // looks anything up.
        t.run_until_parked();
    }
    // Runs again for each frame and builds the rows anew, because the section takes them by move.
    // It reads `words` and `palette` through the captured `this`, so a scene has to stay at one
    // address.
    Element build() {
        std::vector<SettingsRowEntry> rows;
        // The three rows differ on purpose: one has a note to search, one changes its byte length
        // when lower-cased, and "Other" holds none of the words the tests search for, so it can
        // only stay through the section's title.
        rows.push_back(settings_row("Settings", "A faint tint", Box().size(px(20)), palette));
        rows.push_back(settings_row("İstanbul", std::nullopt, Box().size(px(20)), palette));
        rows.push_back(settings_row("Other", std::nullopt, Box().size(px(20)), palette));
        Box root;
        root.size_full().flex_col().gap(px(8));
        // A section left without content tests as false and is not added, so the root then holds
        // just the two buttons.
        if (Element section = settings_section("Sample", std::move(rows), words, palette))
            root.child(std::move(section));
        root.child(outline_button("enabled", "View", true, palette));
        root.child(outline_button("disabled", "Open", false, palette));
        return root;
    }
    // Replaces the earlier words and does not add to them, then waits for the new frame. Elements
    // are looked up again after each call.
    void search(SearchWords w) {
        words = std::move(w);
        window->request_frame();
        t.run_until_parked();
    }
    // Null when the current frame holds no such element, which is how the tests assert that
    // something is absent.
    const FoundElement* find(const ElementId& element) const { return window->frame().find(element); }
    // The highlight fills painted for a text: their widths in characters (the text system
    // gives every character the width of the font size).
    std::vector<float> highlights(const ElementId& element, float font_size) const {
        // An empty result means "drawn without a highlight", so a missing element throws and
        // cannot pass for one.
        const FoundElement* f = find(element);
        if (!f) throw std::runtime_error("no element " + element.name);
        std::vector<float> out;
        // Each quad of the element is taken for a highlight and must have the highlight colour.
        // There is one entry per range: "Settings" marked whole at size 13 is 104 px wide, and 104
        // / 13 gives 8.
        for (const quillon::uikit::scene::Quad& q : f->quads) {
            EXPECT_EQ(q.background.solid, to_hsla(settings::with_alpha(palette.accent_text(), 0.28f)));
            out.push_back(q.bounds.size.width / font_size);
        }
        return out;
    }
};

TEST(SettingsSection, KeepsTheMatchingRowsAndHighlightsWhereTheWordsOccur) {
    SectionScene s;
    for (const char* label : {"Settings", "İstanbul", "Other"})
        EXPECT_NE(s.find(ElementId("settings-row", label)), nullptr);
    EXPECT_EQ(s.highlights(ElementId("settings-section-title", "Sample"), 11), std::vector<float>{});
    // Only the rows after the first carry the divider.
    const FoundElement* first = s.find(ElementId("settings-row-frame", "Settings A faint tint"));
    // A row's frame is found by its label and note joined with a space, or by the label alone when
    // it has no note.
    const FoundElement* second = s.find(ElementId("settings-row-frame", "İstanbul"));
    ASSERT_TRUE(first && second);
    // The first row may draw no quads at all, so an empty loop passes. The second needs at least
    // one to carry the border, and is checked for that before front().
    for (const quillon::uikit::scene::Quad& q : first->quads) EXPECT_EQ(q.border_widths.top, 0);
    ASSERT_FALSE(second->quads.empty());
    EXPECT_EQ(second->quads.front().border_widths.top, 1);

    // Both words occur in the first row: "set" covers {0, 3} inside the {0, 8} of "settings", so
    // one fill of eight characters is left.
    s.search({"set", "settings"});
    EXPECT_NE(s.find(ElementId("settings-row", "Settings")), nullptr);
    EXPECT_EQ(s.find(ElementId("settings-row", "Other")), nullptr);
    EXPECT_EQ(s.highlights(ElementId("settings-row-label", "Settings"), 13), std::vector<float>{8})
        << "one merged range";
    const FoundElement* only = s.find(ElementId("settings-row-frame", "Settings A faint tint"));
    ASSERT_TRUE(only);
    for (const quillon::uikit::scene::Quad& q : only->quads)
        EXPECT_EQ(q.border_widths.top, 0) << "a card of one row has no divider";

    // A word found in the note keeps the row, but each text is highlighted for itself, so the
    // label stays plain.
    s.search({"tint"});
    EXPECT_EQ(s.highlights(ElementId("settings-row-label", "Settings"), 13), std::vector<float>{});
    EXPECT_EQ(s.highlights(ElementId("settings-row-note", "Settings"), 12), std::vector<float>{4}) << "the note only";

    // "İ" takes two bytes and its lower-case form three, so offsets found in the lower-cased text
    // do not fit the shown one.
    s.search({"stanbul"});
    EXPECT_NE(s.find(ElementId("settings-row", "İstanbul")), nullptr);
    EXPECT_EQ(s.highlights(ElementId("settings-row-label", "İstanbul"), 13), std::vector<float>{}) << "drawn plain";

    // A word in the section's title keeps all its rows, even those that do not contain it, and
    // only the title is highlighted.
    s.search({"sample"});
    for (const char* label : {"Settings", "İstanbul", "Other"})
        EXPECT_NE(s.find(ElementId("settings-row", label)), nullptr);
    EXPECT_EQ(s.highlights(ElementId("settings-section-title", "Sample"), 11), std::vector<float>{6});
    EXPECT_EQ(s.highlights(ElementId("settings-row-label", "Other"), 13), std::vector<float>{});

    // The title answers for "sample", but "nothing" occurs nowhere, and every word has to be
    // found.
    s.search({"sample", "nothing"});
    EXPECT_EQ(s.find(ElementId("settings-section", "Sample")), nullptr) << "no title and no card";
    EXPECT_EQ(s.find(ElementId("settings-section-title", "Sample")), nullptr);
}

TEST(SettingsSection, ADisabledOutlinedButtonIgnoresTheHover) {
    SectionScene s;
    auto fill_under_pointer = [&](const char* name) -> std::optional<Hsla> {
        // The bounds are copied and the element is looked up again below, since the pointer's move
        // may bring a new frame.
        const Bounds<float> b = s.find(name)->bounds;
        s.t.platform().input(s.id, MouseMoveEvent{{b.origin.x + 4, b.origin.y + 4}, std::nullopt, {}});
        s.t.run_until_parked();
        // Quads with a clear fill are passed over, so a button that draws only its outline gives
        // nullopt.
        for (const quillon::uikit::scene::Quad& q : s.find(name)->quads)
            if (q.background.solid.a > 0) return q.background.solid;
        return std::nullopt;
    };
    EXPECT_EQ(fill_under_pointer("enabled"), std::optional<Hsla>(to_hsla(s.palette.surface_hover())));
    EXPECT_EQ(fill_under_pointer("disabled"), std::nullopt);
    // The settings page keeps its 6 px corners; the assistant's pages ask for more.
    for (const char* name : {"enabled", "disabled"})
        EXPECT_EQ(s.find(name)->quads.front().corner_radii, Corners<float>::all(6)) << name;
}

}  // namespace
