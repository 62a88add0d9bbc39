// The small closures views and workers share: the search-scope menu entries, and the
// hover tracker.
#include <gtest/gtest.h>

#include <chrono>

#include "app/ui/components/tooltip.h"
#include "app/window/shared_closures.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::window {
namespace {

// The label is looked up by the key passed in, and the check mark comes from comparing the entry's
// scope with the current one.
TEST(SearchScopeEntry, OnlyTheCurrentScopeIsChecked) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    const settings::SearchScope current = settings::SearchScope::subfolders;
    EXPECT_EQ(search_scope_entry(catalog, current, settings::SearchScope::folder, "scope_folder", true),
              (SearchScopeEntry{"This folder", settings::SearchScope::folder, false, true}));
    EXPECT_EQ(search_scope_entry(catalog, current, settings::SearchScope::subfolders, "scope_subfolders", true),
              (SearchScopeEntry{"This folder and subfolders", settings::SearchScope::subfolders, true, true}));
    // The last argument goes into the entry unchanged, whatever the scope.
    EXPECT_EQ(search_scope_entry(catalog, current, settings::SearchScope::home, "scope_home", false),
              (SearchScopeEntry{"Home", settings::SearchScope::home, false, false}));
}

// The closure runs again for every render, so the test can describe the element tree in place.
struct TooltipView {
    std::function<uikit::Element(uikit::Window&)> build;
    uikit::Element render(uikit::Window& window, uikit::Ctx<TooltipView>&) { return build(window); }
};

TEST(TooltipBuilder, ShownTwiceMakesTwoTooltipsFromTheTextItHolds) {
    using namespace std::chrono_literals;
    uikit::TestApp t;
    // Gives text a fixed width per character, so the label's width can be worked out exactly.
    t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
    int built = 0;
    // Made once and called for every showing, so it must keep its text and not hand it over to the
    // first tooltip.
    auto builder = ui::components::tooltip_builder("Open it", settings::Theme::dark);
    auto opened =
        t.app().open_window<TooltipView>({.title = "tips", .size = {400, 300}}, [&](uikit::Window&, uikit::App& app) {
            return app.create<TooltipView>([&](uikit::Ctx<TooltipView>&) {
                return TooltipView{[&](uikit::Window& w) {
                    uikit::Box target;
                    target.id("target").w(uikit::px(100)).h(uikit::px(20));
                    // Attached before the target is moved into the tree below. The counter grows
                    // each time a tooltip is built, not each time the view renders.
                    uikit::tooltip(w, target, "target", 300ms, [&](uikit::App& app) {
                        ++built;
                        return builder(app);
                    });
                    return uikit::Element(uikit::Box().size_full().child(std::move(target)));
                }};
            });
        });
    const uikit::WindowId id = opened->id();
    uikit::Window& window = *t.app().window(id);
    t.run_until_parked();
    // No label answers -1, a width that no real label can have.
    auto label_width = [&] {
        const auto labels = window.frame().find_all("tooltip");
        return labels.empty() ? -1.0f : labels.back()->bounds.size.width;
    };

    for (int shown = 1; shown <= 2; ++shown) {
        // The point (50, 10) lies inside the 100 by 20 target; (300, 200) further down is outside
        // it but still in the window.
        t.platform().input(id, uikit::MouseMoveEvent{{50, 10}, std::nullopt, {}});
        // Exactly the tooltip's delay, so it is due at this step.
        t.advance(300ms);
        window.request_frame();
        t.run_until_parked();
        EXPECT_EQ(built, shown);
        // Seven characters of the 11 px text, 7 px padding each side.
        EXPECT_NEAR(label_width(), 7 * 11.0f + 14, 0.01f) << shown;
        t.platform().input(id, uikit::MouseMoveEvent{{300, 200}, std::nullopt, {}});
        t.run_until_parked();
        EXPECT_EQ(label_width(), -1.0f);
    }
}

// The cell is shared with the test, which reads the hover state directly instead of looking at
// what was drawn.
struct HoverView {
    std::shared_ptr<bool> cell;
    uikit::Element render(uikit::Window&, uikit::Ctx<HoverView>&) {
        uikit::Box root;
        root.size_full().child(uikit::Box().id("chip").w(uikit::px(50)).h(uikit::px(20)).on_hover(hover_tracker(cell)));
        return root;
    }
};

TEST(HoverTracker, KeepsTheHoverStateAndRedrawsEveryWindow) {
    uikit::TestApp t;
    auto cell = std::make_shared<bool>(false);
    auto open = [&](std::shared_ptr<bool> c) {
        auto opened = t.app().open_window<HoverView>(
            {.title = "hover", .size = {200, 100}}, [&](uikit::Window&, uikit::App& app) {
                return app.create<HoverView>([&](uikit::Ctx<HoverView>&) { return HoverView{c}; });
            });
        return opened->id();
    };
    const uikit::WindowId first = open(cell);
    // Has a cell of its own, so nothing but the first window's hover can make it redraw.
    const uikit::WindowId other = open(std::make_shared<bool>(false));
    // Draws both windows once, so neither is still dirty from being opened when the hover is
    // tested.
    t.run_until_parked();

    t.platform().input(first, uikit::MouseMoveEvent{{10, 10}, std::nullopt, {}});
    // Checked before anything else runs: the tracker writes the cell while the input is being
    // handled.
    EXPECT_TRUE(*cell);
    EXPECT_TRUE(t.app().window(other)->is_dirty());
    t.run_until_parked();
    // The point (150, 80) is outside the 50 by 20 chip, so the hover ends and the cell goes back
    // to false.
    t.platform().input(first, uikit::MouseMoveEvent{{150, 80}, std::nullopt, {}});
    EXPECT_FALSE(*cell);
}

}  // namespace
}  // namespace quillon::app::window
