// The scroll box on the test platform: where its rows land at an offset, with and without
// padding on the box, and how far it lets the content go.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ui/components/scroll_box.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace {

using namespace quillon;
using namespace quillon::app::ui::components;
using namespace quillon::uikit;

using View = quillon::uikit::testing::BuiltView;

// A 100 px box at (0, 0) of a 300 x 200 window over ten rows of 30 px and a line of text.
struct Scrolled {
    TestApp t;
    ScrollHandle handle;
    Window* window = nullptr;

    explicit Scrolled(float padding) {
        t.app().set_text_system(std::make_shared<quillon::uikit::testing::FixedTextSystem>());
        auto opened = t.app().open_window<View>({.title = "scroll", .size = {300, 200}}, [&](Window&, App& app) {
            return app.create<View>([this, padding](Ctx<View>&) {
                return View{[this, padding](Window&) {
                    Box rows;
                    rows.flex_col();
                    for (int i = 0; i < 10; ++i)
                        rows.child(Box().id(ElementId("row" + std::to_string(i))).h(px(30)).w(frac(1)));
                    rows.child(Text("the end").id(ElementId("end")));
                    ScrollBox box(ElementId("box"), handle, std::move(rows));
                    box.h(px(100)).p(px(padding));
                    return Element(Box().size_full().child(std::move(box)));
                }};
            });
        });
        window = t.app().window(opened->id());
        t.run_until_parked();
    }
    void scroll_to(float offset) {
        handle.set_offset(offset);
        window->request_frame();
        t.run_until_parked();
    }
    Bounds<float> bounds(const std::string& id) const { return window->frame().find(ElementId(id))->bounds; }
};

TEST(ScrollBox, RowsMoveUpByTheOffsetWhichStopsAtTheContentsEnd) {
    for (float padding : {0.0f, 10.0f}) {
        Scrolled s(padding);
        const float top = s.bounds("row0").top(), end = s.bounds("end").bottom() - top;
        EXPECT_FLOAT_EQ(s.bounds("row3").top(), top + 90) << padding;
        EXPECT_FLOAT_EQ(s.handle.max_offset(), end - 100) << padding;
        s.scroll_to(50);
        EXPECT_FLOAT_EQ(s.bounds("row3").top(), top + 40) << padding;
        EXPECT_FLOAT_EQ(s.bounds("row3").size.height, 30) << padding;
        EXPECT_FLOAT_EQ(s.bounds("end").bottom(), top + end - 50) << padding;
        // Past the end it stops there; the last row is then just inside the box.
        s.scroll_to(10'000);
        EXPECT_FLOAT_EQ(s.handle.offset(), end - 100) << padding;
        EXPECT_FLOAT_EQ(s.bounds("end").bottom(), top + 100) << padding;
    }
}

}  // namespace
