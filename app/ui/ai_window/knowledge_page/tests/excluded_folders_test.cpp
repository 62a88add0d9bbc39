// The knowledge page's "Left out" section drawn as the page draws it, over a hub in a temp
// settings folder whose skip list the test sets, under a HOME set by the test, with text
// one font size wide per character: the header, the open list of eight and "Show all",
// the rows' names, places and lines, and "Include again" taking entries back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/config.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/knowledge_section_scene.h"
#include "app/ai/tests/look_scene.h"
#include "app/ai/window/ai_window.h"
#include "app/settings/theme.h"
#include "app/tests/test_support.h"
#include "app/ui/ai_window/knowledge_page/excluded_folders.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::ai_window::knowledge_page {

using ai::window::knowledge_page::KnowledgePage;
using ai::window::knowledge_page::KnowledgePageCx;

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
namespace excluded_folders_test {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
using ai::testing::HubWorld;
using ai::testing::KnowledgeSectionScene;
using ai::testing::same_colour;
using uikit::ElementId;

ElementId row(std::size_t index) {
    return ElementId("ai-kb-skip-" + std::to_string(index));
}
ElementId include(std::size_t index) {
    return ElementId("ai-kb-include-" + std::to_string(index));
}

// The section as the knowledge page draws it: only while the skip list holds entries.
uikit::Element page_with_left_out(KnowledgePage& w, uikit::Window& window, KnowledgePageCx& cx) {
    const store::AiSettings settings =
        cx.update(w.hub, [](hub::AiHub& h, hub::HubCx&) { return hub::read_ai_settings_copy(h); });
    uikit::Box page;
    page.flex_col().w(uikit::frac(1));
    if (!settings.knowledge_skip.empty())
        page.child(uikit::Box()
                       .id("left-out")
                       .flex_col()
                       .child(render_excluded_folders(w, settings.knowledge_skip, settings::extended_palette(false),
                                                      window, cx)));
    return uikit::Element(std::move(page));
}

// The entries "/data/left/e0" … .
std::vector<stdfs::path> entries(std::size_t count) {
    std::vector<stdfs::path> out;
    for (std::size_t i = 0; i < count; ++i) out.emplace_back("/data/left/e" + std::to_string(i));
    return out;
}

// A hub whose skip list is `skip`, under HOME "/home/u", without the knowledge service,
// and the page drawn from it.
struct LeftOutWorld {
    static store::AiSettings settings_of(std::vector<stdfs::path> skip) {
        store::AiSettings settings;
        settings.knowledge_skip = std::move(skip);
        return settings;
    }
    explicit LeftOutWorld(std::vector<stdfs::path> skip) : hub(settings_of(std::move(skip))) { scene.redraw(); }
    void open() {
        scene.click(ElementId("ai-kb-excluded-toggle"));
        scene.redraw();
    }
    std::size_t rows_shown() const {
        std::size_t n = 0;
        while (scene.has(row(n))) ++n;
        return n;
    }
    std::vector<stdfs::path> saved_skip() const {
        return store::read_ai_settings(hub.dir.path() / "ai.toml").knowledge_skip;
    }

    struct Environment {
        Environment() {
            env.set("HOME", "/home/u");
            env.set("QUILLON_NO_SHARED_KB", "1");
        }
        app::testing::ScopedEnv env;
    } environment;
    HubWorld hub;
    KnowledgeSectionScene scene{hub, page_with_left_out, {1200, 700}};
};

const settings::ExtendedPalette kLight = settings::extended_palette(false);

uikit::Rgba half(uikit::Rgba colour) {
    return settings::with_alpha(colour, colour.a * 0.5f);
}

TEST(LeftOutSection, ClosedItIsTheHeaderLineOnly) {
    LeftOutWorld w({"/data/left/old"});
    ASSERT_TRUE(w.scene.has(ElementId("left-out")));
    EXPECT_TRUE(w.scene.shows("Left out (1)"));
    EXPECT_TRUE(w.scene.shows("Show"));
    EXPECT_EQ(w.scene.found(ElementId("ai-kb-excluded-info")).accessible_name,
              "Files you removed from Knowledge. They are not read or searched.");
    EXPECT_FALSE(w.scene.has(row(0)));
    EXPECT_FALSE(w.scene.has(ElementId("ai-kb-excluded-all")));
    EXPECT_FALSE(w.scene.shows("old"));
    // 8 px above the 28 px button, nothing under it.
    EXPECT_EQ(w.scene.bounds(ElementId("left-out")).size.height, 8 + 28);
    EXPECT_GT(w.scene.bounds(ElementId("ai-kb-excluded-toggle")).origin.x, 1000) << "at the right end";

    // "Show" opens the list and reads "Hide"; "Hide" closes it.
    w.open();
    EXPECT_TRUE(w.scene.read().excluded_open);
    EXPECT_TRUE(w.scene.shows("Hide"));
    EXPECT_TRUE(w.scene.has(row(0)));
    w.open();
    EXPECT_FALSE(w.scene.read().excluded_open);
    EXPECT_FALSE(w.scene.has(row(0)));
}

TEST(LeftOutSection, AnOpenListShowsEightUntilShowAllIsPressed) {
    struct Case {
        std::size_t entries;
        std::size_t rows;
        bool show_all;
    };
    for (const Case& c : {Case{1, 1, false}, Case{8, 8, false}, Case{9, 8, true}, Case{20, 8, true}}) {
        SCOPED_TRACE(c.entries);
        LeftOutWorld w(entries(c.entries));
        w.open();
        EXPECT_TRUE(w.scene.shows("Left out (" + std::to_string(c.entries) + ")"));
        EXPECT_EQ(w.rows_shown(), c.rows);
        ASSERT_EQ(w.scene.has(ElementId("ai-kb-excluded-all")), c.show_all);
        if (!c.show_all) continue;
        EXPECT_TRUE(w.scene.shows("Show all " + std::to_string(c.entries))) << "the whole count";
        EXPECT_GT(w.scene.bounds(ElementId("ai-kb-excluded-all")).origin.y, w.scene.bounds(row(7)).origin.y);
        w.scene.click(ElementId("ai-kb-excluded-all"));
        w.scene.redraw();
        EXPECT_TRUE(w.scene.read().excluded_show_all);
        EXPECT_EQ(w.rows_shown(), c.entries);
        EXPECT_FALSE(w.scene.has(ElementId("ai-kb-excluded-all")));
    }
}

TEST(LeftOutSection, RowsSitInARaisedBoxWithALineAboveAllButTheFirst) {
    LeftOutWorld w(entries(3));
    w.open();
    // The list box: the quad around all three rows.
    const uikit::Bounds<float> first = w.scene.bounds(row(0));
    const uikit::Bounds<float> last = w.scene.bounds(row(2));
    const std::vector<uikit::scene::Quad> painted = w.scene.quads_in(ElementId("left-out"));
    const auto box = std::ranges::find_if(painted, [&](const uikit::scene::Quad& q) {
        return q.bounds.contains(first.origin) && q.bounds.contains(last.origin) && q.bounds.size.height > 3 * 40;
    });
    ASSERT_NE(box, painted.end());
    EXPECT_TRUE(same_colour(box->background.solid, kLight.surface));
    EXPECT_EQ(box->corner_radii.top_left, 14);
    EXPECT_EQ(box->border_widths, (uikit::Edges<float>{1, 1, 1, 1}));
    EXPECT_TRUE(same_colour(box->border_color, half(kLight.border)));

    const auto top_line = [&](std::size_t index) {
        const auto& quads = w.scene.found(row(index)).quads;
        return quads.empty() ? 0.0f : quads.front().border_widths.top;
    };
    EXPECT_EQ(top_line(0), 0);
    for (const std::size_t later : {1u, 2u}) {
        EXPECT_EQ(top_line(later), 1) << later;
        EXPECT_TRUE(same_colour(w.scene.found(row(later)).quads.front().border_color, half(kLight.border)));
    }
    // The name (18 px) over the place (16 px), 8 px above and below.
    EXPECT_EQ(w.scene.bounds(row(0)).size.height, 8 + 18 + 16 + 8);

    // "Include again": the accent's label, the hover surface under the pointer.
    const ElementId button = include(1);
    EXPECT_EQ(w.scene.found(button).accessible_name, "Include again");
    ASSERT_FALSE(w.scene.sprites_in(button).empty());
    EXPECT_TRUE(same_colour(w.scene.sprites_in(button).front().color, kLight.accent_solid));
    EXPECT_TRUE(w.scene.found(button).quads.empty() || w.scene.found(button).quads.front().background.solid.a == 0);
    EXPECT_EQ(w.scene.cursor_at(button), uikit::CursorStyle::PointingHand);
    w.scene.move_to(button);
    w.scene.after(uikit::Duration::zero());
    const uikit::scene::Quad& hovered = w.scene.found(button).quads.front();
    EXPECT_TRUE(same_colour(hovered.background.solid, kLight.surface_hover()));
    EXPECT_EQ(hovered.corner_radii.top_left, 6);
    // 4 px above and below its 18 px line, 8 px beside its 13 px text.
    EXPECT_EQ(w.scene.bounds(button).size, (uikit::Size<float>{8 + 13 * 13 + 8, 4 + 18 + 4}));
}

TEST(LeftOutSection, RowsNameTheLastFolderAndShortenItsPlace) {
    // The parent written with "~" is 65 characters long.
    const std::string middle(63, 'p');
    const std::string place = "~/" + middle;
    ASSERT_EQ(place.size(), 65u);
    LeftOutWorld w({"/", "/home/u/" + middle + "/Deep", "/data/left/old/"});
    w.open();
    EXPECT_TRUE(w.scene.shows("/"));
    EXPECT_TRUE(w.scene.shows("Deep"));
    EXPECT_TRUE(w.scene.shows(place.substr(0, 21) + "\u2026" + place.substr(65 - 42)));
    EXPECT_FALSE(w.scene.shows(place));
    EXPECT_TRUE(w.scene.shows("old"));
    EXPECT_TRUE(w.scene.shows("/data/left"));
    // The root has no place: its row is the name's line and an empty one.
    const std::vector<uikit::scene::MonochromeSprite> glyphs = w.scene.sprites_in(row(0));
    const float name_line = glyphs.empty() ? 0 : glyphs.front().bounds.origin.y;
    for (const auto& glyph : glyphs) {
        if (!w.scene.bounds(include(0)).contains(glyph.bounds.origin)) {
            EXPECT_EQ(glyph.bounds.origin.y, name_line) << "a glyph under the name";
        }
    }
    // The place's line is in the muted text colour.
    const std::vector<uikit::scene::MonochromeSprite> deep = w.scene.sprites_in(row(1));
    ASSERT_FALSE(deep.empty());
    EXPECT_TRUE(std::ranges::any_of(deep, [&](const uikit::scene::MonochromeSprite& glyph) {
        return same_colour(glyph.color, kLight.text_muted);
    }));
}

TEST(LeftOutSection, IncludeAgainTakesEveryWritingOfThePathAndTheLastTakesTheSection) {
    LeftOutWorld w({"/data/left/old", "/data/keep", "/data//left/old/"});
    w.open();
    ASSERT_EQ(w.rows_shown(), 3u);
    w.scene.click(include(2));
    EXPECT_EQ(w.saved_skip(), (std::vector<stdfs::path>{"/data/keep"}));
    w.scene.redraw();
    EXPECT_EQ(w.rows_shown(), 1u);
    EXPECT_TRUE(w.scene.shows("Left out (1)"));
    EXPECT_TRUE(w.scene.shows("keep"));

    w.scene.click(include(0));
    EXPECT_TRUE(w.saved_skip().empty());
    w.scene.redraw();
    EXPECT_FALSE(w.scene.has(ElementId("left-out")));
    EXPECT_FALSE(w.scene.has(row(0)));
}

}  // namespace
}  // namespace excluded_folders_test
}  // namespace quillon::app::ui::ai_window::knowledge_page
