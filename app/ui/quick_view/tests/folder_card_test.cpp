// The quick view's folder card: its texts for constructed folder peeks as a table, and the
// card drawn over a main window on the test platform, on the fake clock, with text
// measured by hand.
#include "app/ui/quick_view/folder_card.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/settings/icons/kind_colours.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/quick_view/peek_label.h"
#include "app/ui/quick_view/quick_view_frame.h"
#include "app/window/panes/quick_view_state.h"
#include "app/window/state.h"
#include "quick_view_window.h"

namespace quillon::app::ui::quick_view {
namespace {

namespace stdfs = std::filesystem;
using app::testing::middle;
using app::window::QuillonWindow;
using uikit::ElementId;

constexpr std::uint64_t kMiB = 1024 * 1024;

std::vector<browse::PeekChild> children(std::size_t count) {
    std::vector<browse::PeekChild> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back({"child " + std::to_string(i), i % 2 == 1});
    return out;
}

class FolderCard : public app::testing::QuickViewWindow {
protected:
    FolderCardTexts texts(const stdfs::path& path, const browse::FolderPeek& peek) {
        // Far from the folders' times: every age is written as a date or "just now".
        return folder_card_texts(w().catalog, w().home, w().platform->utc_offset, path, peek,
                                 FileTime{1'800'000'000, 0});
    }
};

TEST_F(FolderCard, TextsNameThePlaceCountTheRestAndFollowTheSize) {
    ASSERT_TRUE(start());
    const std::string deep(60, 'd');
    struct Case {
        const char* name;
        stdfs::path path;
        browse::FolderPeek peek;
        std::string title;
        std::optional<std::string> subtitle;
        std::string items;
        std::string size;
        std::optional<std::string> more;
    };
    const Case cases[] = {
        {"the root", "/", {}, "/", std::nullopt, "0", "\u2026", std::nullopt},
        {"in home",
         home() / "Projects",
         {children(5), 5, {}, 0, browse::PeekSizeState::exact},
         "Projects",
         "in ~",
         "5",
         "0 B",
         std::nullopt},
        {"deeper",
         home() / "a" / "b" / "Deep",
         {children(5), 6, {}, 2 * kMiB, browse::PeekSizeState::at_least},
         "Deep",
         "in ~/a/b",
         "6",
         "\u2265 2.0 MiB",
         "and 1 more"},
        {"a long place, cut in the middle",
         home() / deep / "x",
         {children(5), 1234, {}, 2411725, browse::PeekSizeState::exact},
         "x",
         "in ~/" + std::string(20, 'd') + "\u2026" + std::string(23, 'd'),
         "1,234",
         "2.3 MiB",
         "and 1,229 more"},
        {"outside home", "/srv/data", {}, "data", "in /srv", "0", "\u2026", std::nullopt},
        {"directly in the root", "/srv", {}, "srv", "in /", "0", "\u2026", std::nullopt},
        {"a name that is not UTF-8", "/srv/bad\xff", {}, "bad\uFFFD", "in /srv", "0", "\u2026", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderCardTexts got = texts(c.path, c.peek);
        EXPECT_EQ(got.title, c.title);
        EXPECT_EQ(got.subtitle, c.subtitle);
        EXPECT_EQ(got.items, c.items);
        EXPECT_EQ(got.size, c.size);
        EXPECT_EQ(got.more, c.more);
    }
    // The age: relative to now, the unknown mark without a time.
    browse::FolderPeek recent;
    recent.modified = FileTime{1'800'000'000 - 30, 0};
    EXPECT_EQ(texts("/srv", recent).modified, "Just now");
    EXPECT_EQ(texts("/srv", browse::FolderPeek{}).modified, "\u2014");
}

TEST_F(FolderCard, TheCardListsTheChildrenInTheirOrderUnderTheFacts) {
    ASSERT_TRUE(start());
    browse::FolderPeek peek{children(5), 1234, FileTime{1'000'000'000, 0}, 3 * kMiB, browse::PeekSizeState::exact};
    peek.children[0] = {"Photos", false};
    peek.children[1] = {"notes.pdf", true};
    show(home() / "Projects", peek);
    // Past the entrance, so the colours are drawn at full opacity.
    t.advance(std::chrono::milliseconds(180));
    window().request_frame();
    t.run_until_parked();

    const uikit::FoundElement& card = found("quick-view");
    EXPECT_EQ(card.role, uikit::Role::Dialog);
    EXPECT_EQ(card.accessible_name, "Projects");
    EXPECT_FLOAT_EQ(card.bounds.size.width, 400);
    EXPECT_EQ(middle(card.bounds).x, middle(found("quick-view-dim").bounds).x);
    for (const char* line : {"Projects", "in ~", "1,234", "3.0 MiB", "Items", "Size", "Modified", "INSIDE", "Photos",
                             "notes.pdf", "and 1,229 more"})
        EXPECT_TRUE(drawn(line)) << line;
    EXPECT_EQ(text->family_of["Projects"], "Inter");
    EXPECT_EQ(text->weight_of["Projects"], 600);

    // Five rows, top to bottom in the given order, each led by its 22 px kind tile.
    ASSERT_EQ(frame().find_all("peek-tile").size(), 5u);
    float previous = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const uikit::Bounds<float> row = found(ElementId("peek-child", i)).bounds;
        EXPECT_GT(row.origin.y, previous) << i;
        previous = row.origin.y;
        const uikit::Bounds<float> tile = frame().find_all("peek-tile")[i]->bounds;
        EXPECT_FLOAT_EQ(tile.size.width, 22) << i;
        EXPECT_FLOAT_EQ(tile.size.height, 22) << i;
    }
    // A folder's tile and a PDF's differ in tint: the PDF picks its own slot.
    const auto tiles = frame().find_all("peek-tile");
    const bool dark = w().theme == settings::Theme::dark;
    EXPECT_EQ(tiles[0]->quads.front().background.colors[0].color,
              uikit::to_hsla(settings::icons::kind_colours(components::kind_tint_index("Photos", true), dark).top));
    EXPECT_EQ(tiles[1]->quads.front().background.colors[0].color,
              uikit::to_hsla(settings::icons::kind_colours(components::kind_tint_index("notes.pdf", false), dark).top));
    EXPECT_NE(components::kind_tint_index("Photos", true), components::kind_tint_index("notes.pdf", false));
    EXPECT_GT(found("peek-more").bounds.origin.y, previous);
    EXPECT_EQ(find("peek-empty"), nullptr);

    // Exactly as many entries as rows: no more line.
    peek.total = 5;
    show(home() / "Projects", peek);
    EXPECT_EQ(find("peek-more"), nullptr);
    EXPECT_EQ(frame().find_all("peek-tile").size(), 5u);
}

TEST_F(FolderCard, AnEmptyOrUnreadableFolderSaysOnlyThatItIsEmpty) {
    ASSERT_TRUE(start());
    show(work() / "Locked", browse::FolderPeek{});
    ASSERT_NE(find("peek-empty"), nullptr);
    EXPECT_TRUE(drawn("This folder is empty"));
    EXPECT_EQ(find("peek-inside-heading"), nullptr);
    EXPECT_EQ(find("peek-more"), nullptr);
    EXPECT_TRUE(frame().find_all("peek-tile").empty());
    EXPECT_TRUE(drawn("0"));
    EXPECT_GT(found("peek-empty").bounds.origin.y, found("peek-facts").bounds.origin.y);
}

TEST_F(FolderCard, TheSizeFollowsItsUpdatesWhileTheCardIsOpen) {
    ASSERT_TRUE(start());
    const stdfs::path folder = work() / "Big";
    browse::FolderPeek peek{children(2), 2, {}, 0, browse::PeekSizeState::pending};
    show(folder, peek);
    EXPECT_TRUE(drawn("\u2026"));
    peek.size = 2 * kMiB;
    peek.size_state = browse::PeekSizeState::at_least;
    show(folder, peek);
    EXPECT_TRUE(drawn("\u2265 2.0 MiB"));
    peek.size = 2411725;
    peek.size_state = browse::PeekSizeState::exact;
    show(folder, peek);
    EXPECT_TRUE(drawn("2.3 MiB"));
    EXPECT_TRUE(w().browse->quick_view.path);
}

TEST_F(FolderCard, ItFadesInWhileRisingTenPixelsEachTimeItIsShown) {
    ASSERT_TRUE(start());
    const browse::FolderPeek peek{children(1), 1, {}, 0, browse::PeekSizeState::exact};
    const auto surface_alpha = [&] { return found("quick-view").quads.front().background.solid.a; };
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        show(work() / "Folder", peek);
        const float start_y = found("quick-view").bounds.origin.y;
        EXPECT_NEAR(surface_alpha(), 0, 1e-4);
        t.advance(std::chrono::milliseconds(180));
        window().request_frame();
        t.run_until_parked();
        const float rest_y = found("quick-view").bounds.origin.y;
        EXPECT_NEAR(start_y - rest_y, 10, 1e-3);
        EXPECT_NEAR(surface_alpha(), settings::theme_palette(w().theme).surface.a, 1e-4);
        // At rest on later frames.
        t.advance(std::chrono::milliseconds(500));
        window().request_frame();
        t.run_until_parked();
        EXPECT_FLOAT_EQ(found("quick-view").bounds.origin.y, rest_y);
        act([](QuillonWindow& win, uikit::Window&, uikit::Ctx<app::window::QuillonWindow>&) {
            app::window::panes::close_quick_view(win);
        });
    }
}

TEST_F(FolderCard, APressOnTheCardKeepsItAndBesideItOrEscapeClosesIt) {
    ASSERT_TRUE(start());
    const browse::FolderPeek peek{children(3), 3, {}, 0, browse::PeekSizeState::exact};
    show(work() / "Folder", peek);
    for (const char* part : {"quick-view", "peek-header", "peek-facts", "peek-inside"}) {
        click(middle(found(part).bounds));
        EXPECT_TRUE(w().browse->quick_view.path) << part;
    }
    EXPECT_FALSE(hits_reach({20, 20}, "quillon-window")) << "the backdrop keeps presses from the window";
    press({20, 20});
    EXPECT_FALSE(w().browse->quick_view.path);
    release({20, 20});
    EXPECT_EQ(find("quick-view-dim"), nullptr);

    show(work() / "Folder", peek);
    input(uikit::KeyDownEvent{"escape", {}, std::nullopt, false});
    EXPECT_FALSE(w().browse->quick_view.path);
    EXPECT_TRUE(std::holds_alternative<QuickViewLoading>(w().browse->quick_view.content));
    EXPECT_EQ(find("quick-view"), nullptr);
}

// ---- The stat tile.

struct TileView {
    uikit::Handle<QuillonWindow> main;
    uikit::Element render(uikit::Window&, uikit::Ctx<TileView>& cx) {
        const QuillonWindow& w = cx.app().read(main);
        const settings::ThemePalette palette = settings::theme_palette(w.theme);
        uikit::Box row;
        row.id("tiles")
            .flex_row()
            .w(uikit::px(300))
            .child(peek_label(palette, w.catalog, "items", "12", true).id("first"))
            .child(peek_label(palette, w.catalog, "size", "1.0 KiB", false).id("second"))
            .child(peek_label(palette, w.catalog, "modified", "Just now", false).id("third"));
        return row;
    }
};

TEST_F(FolderCard, TilesShareTheRowWithADividerLeftOfAllButTheFirst) {
    ASSERT_TRUE(start());
    auto opened =
        t.app().open_window<TileView>({.title = "tiles", .size = {400, 200}}, [&](uikit::Window&, uikit::App& app) {
            return app.create<TileView>([&](uikit::Ctx<TileView>&) { return TileView{main}; });
        });
    t.run_until_parked();
    const uikit::Frame& tiles = t.app().window(opened->id())->frame();
    const uikit::FoundElement* first = tiles.find("first");
    const uikit::FoundElement* second = tiles.find("second");
    const uikit::FoundElement* third = tiles.find("third");
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(first->quads.empty() || first->quads.front().border_widths.left == 0);
    for (const uikit::FoundElement* divided : {second, third}) {
        ASSERT_FALSE(divided->quads.empty());
        EXPECT_EQ(divided->quads.front().border_widths.left, 1);
        EXPECT_EQ(divided->quads.front().border_widths.top, 0);
    }
    EXPECT_FLOAT_EQ(first->bounds.size.width, 100);
    EXPECT_FLOAT_EQ(third->bounds.size.width, 100);
    // The value over its label.
    EXPECT_TRUE(drawn("12"));
    EXPECT_TRUE(drawn("Items"));
    EXPECT_EQ(text->weight_of["12"], 600);
    EXPECT_EQ(text->weight_of["Items"], 500);
}

}  // namespace
}  // namespace quillon::app::ui::quick_view
