// The callbacks of the main window's layout and of the name walk: the breadcrumb width
// report, the tour anchors recorded by laid-out elements, and an item's tag names.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include <sys/xattr.h>

#include "app/settings/tour/tour_record.h"
#include "app/tests/window_fixture.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/tour_anchor.h"
#include "app/window/layout_callbacks.h"
#include "linux/tags.h"
#include "uikit/frame/frame.h"

namespace quillon::app::testing {
namespace {

using uikit::Bounds;

class LayoutCallbacks : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        handle = open(work());
        root = *uikit::AnyWindowHandle(handle.id()).root<window::QuillonWindow>(t.app());
    }

    uikit::Window& platform_window() { return *t.app().window(handle.id()); }

    // Reports `width` as the probe would during a frame; answers whether the window
    // then asked for a new frame. The loop does not run between reports: a frame would
    // bring the report of the status bar's own crumb row.
    bool report(uikit::BoundsListener& measure, float width) {
        platform_window().clear_dirty();
        measure(Bounds<float>{{20, 700}, {width, 24}}, t.app());
        return platform_window().is_dirty();
    }

    window::MainWindowHandle handle;
    std::optional<uikit::Handle<window::QuillonWindow>> root;
};

TEST_F(LayoutCallbacks, TheCrumbWidthIsStoredAndRedrawnOnlyWhenItMovedMoreThanOnePixel) {
    uikit::BoundsListener measure = window::measure_footer_crumbs(root->downgrade());
    EXPECT_GT(window(handle).chrome->footer.crumbs_width, 642.5f) << "the status bar's row measured itself";

    const struct {
        float width;
        bool redrawn;
        float stored;
    } steps[] = {
        {640.0f, true, 640.0f},  {640.8f, false, 640.0f}, {641.5f, true, 641.5f},
        {642.5f, false, 641.5f}, {640.5f, false, 641.5f}, {std::nanf(""), false, 641.5f},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(report(measure, s.width), s.redrawn) << s.width;
        EXPECT_EQ(window(handle).chrome->footer.crumbs_width, s.stored) << s.width;
    }
}

TEST_F(LayoutCallbacks, AWidthCreepingByHalfAPixelIsStoredOnlyPastOnePixelFromTheStoredOne) {
    uikit::BoundsListener measure = window::measure_footer_crumbs(root->downgrade());
    ASSERT_TRUE(report(measure, 640.0f));
    std::vector<float> stored;
    for (float width = 640.5f; width <= 642.5f; width += 0.5f)
        if (report(measure, width)) stored.push_back(width);
    EXPECT_EQ(stored, (std::vector<float>{641.5f}));
}

TEST_F(LayoutCallbacks, AGoneWindowTakesNoCrumbWidth) {
    uikit::BoundsListener measure = window::measure_footer_crumbs(root->downgrade());
    root.reset();
    t.platform().close_from_system(handle.id());
    t.run_until_parked();
    ASSERT_EQ(main_window_count(), 0u);
    measure(Bounds<float>{{0, 0}, {640, 24}}, t.app());  // nothing to update, nothing fails
}

// A view in a window of its own that marks its boxes for the main window's tour.
struct AnchorView {
    uikit::Handle<window::QuillonWindow> main;
    bool show_list = true;

    uikit::Element render(uikit::Window&, uikit::Ctx<AnchorView>&) {
        uikit::Box row;
        row.size_full().flex_row();
        row.child(window::hosts::with_tour_anchor(uikit::Box().w(uikit::px(40)).h(uikit::px(30)), "tour-back", main));
        row.child(window::hosts::with_tour_anchor(uikit::Box().w(uikit::px(50)).h(uikit::px(20)), "tour-back", main));
        if (show_list) {
            uikit::Box list;
            list.relative().w(uikit::px(100)).h(uikit::px(60)).child(window::hosts::tour_anchor("tour-list", main));
            row.child(std::move(list));
        }
        return row;
    }
};

TEST_F(LayoutCallbacks, AnchorsAreRecordedByTheirKeysAndTheLaterOfTwoUnderOneKeyWins) {
    auto opened =
        t.app().open_window<AnchorView>({.title = "anchors", .size = {400, 300}}, [&](uikit::Window&, uikit::App& app) {
            return app.create<AnchorView>([&](uikit::Ctx<AnchorView>&) { return AnchorView{*root}; });
        });
    ASSERT_TRUE(opened);
    t.run_until_parked();

    const auto& anchors = window(handle).tour->anchors;
    // The main window's own title bar records its anchors too; this view, drawn after it,
    // has the last word on the keys they share.
    ASSERT_TRUE(anchors.contains("tour-back"));
    ASSERT_TRUE(anchors.contains("tour-list"));
    // The second container's, whatever height the row gives it.
    EXPECT_EQ(anchors.at("tour-back").origin.x, 40);
    EXPECT_EQ(anchors.at("tour-back").size.width, 50);
    EXPECT_EQ(anchors.at("tour-list"), (Bounds<float>{{90, 0}, {100, 60}}));
    EXPECT_FALSE(platform_window().is_dirty()) << "recording asks for no frame";
}

TEST(TagNamesOf, TwoTagsInOrderAndEmptyWithoutTheAttributeOrOnAnError) {
    TempDir dir;
    const std::filesystem::path item = dir.path() / "report.pdf";
    std::ofstream(item) << "x";
    EXPECT_EQ(window::tag_names_of(item), std::vector<std::string>{});
    EXPECT_EQ(window::tag_names_of(dir.path() / "missing"), std::vector<std::string>{});

    if (::lsetxattr(item.c_str(), "user.quillon-probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
    ASSERT_TRUE(quillon_linux::write_tags(item, {{"work", {}}, {"home", {}}}));
    EXPECT_EQ(window::tag_names_of(item), (std::vector<std::string>{"work", "home"}));
}

}  // namespace
}  // namespace quillon::app::testing