// The image of a dragged workspace row, drawn on the test platform: its name on a chip in
// the look the drag started in, whatever look the window has meanwhile.
#include <gtest/gtest.h>

#include <memory>

#include "app/scan/drags.h"
#include "app/settings/theme.h"
#include "app/ui/drag/drag_previews.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::places {
namespace {

using namespace quillon::uikit;

// Draws the drag image of its payload where a drag would.
struct DragBoard {
    scan::WorkspaceDrag* drag = nullptr;
    Element render(Window& window, Ctx<DragBoard>&) {
        return std::move(Box().size_full().child(ui::drag::render_workspace_drag(*drag, window)));
    }
};

TEST(WorkspaceDragImage, KeepsTheLookOfTheDragsStart) {
    TestApp t;
    t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
    scan::WorkspaceDrag drag{"Work", 2, settings::Theme::dark};
    auto opened = t.app().open_window<DragBoard>({.title = "drag", .size = {400, 300}}, [&](Window&, App& app) {
        return app.create<DragBoard>([&](Ctx<DragBoard>&) { return DragBoard{&drag}; });
    });
    ASSERT_TRUE(opened.has_value());
    Window* window = t.app().window(opened->id());
    t.run_until_parked();
    for (const settings::Theme theme : {settings::Theme::dark, settings::Theme::light}) {
        SCOPED_TRACE(static_cast<int>(theme));
        drag.theme = theme;
        window->request_frame();
        t.run_until_parked();
        const FoundElement* chip = window->frame().find("workspace-drag");
        ASSERT_NE(chip, nullptr);
        const settings::ThemePalette palette = settings::theme_palette(theme);
        EXPECT_EQ(chip->quads.front().background.solid, to_hsla(palette.surface));
        EXPECT_EQ(chip->quads.front().border_color, to_hsla(palette.border));
        EXPECT_EQ(chip->bounds.size.height > 0, true);
    }
}

}  // namespace
}  // namespace quillon::app::places
