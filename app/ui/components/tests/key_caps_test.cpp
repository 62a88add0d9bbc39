// Key caps drawn as one element put every quad and glyph exactly where a box per cap with
// its label inside would: the caps look alike wherever they stand, wrapped or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/components/key_caps.h"
#include "app/ui/components/surfaces.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace {

using namespace quillon;
using namespace quillon::uikit;
using quillon::app::ui::components::KeyCapLook;
using quillon::app::ui::components::KeyCaps;

using Strings = std::vector<std::vector<std::string>>;

// The three colours all differ, so a cap that took the wrong one for its edge, ground or label
// would show in what drawn() lists.
const KeyCapLook kLook{{0.9f, 0.9f, 0.92f, 1}, {0.7f, 0.7f, 0.75f, 1}, {0.1f, 0.1f, 0.1f, 1}};

// The same caps built of boxes: a row of boxes 2 px apart, each 22 px high and at least
// as wide, centring its label over 0.375 rem of padding within a 1 px border.
Box boxed_caps(const std::vector<std::string>& labels, const KeyCapLook& look) {
    Box caps;
    caps.flex_row().items_center().gap(px(2));
    // No labels give a row with no caps in it, which still stands in the page under its id.
    for (const std::string& label : labels) {
        Box cap;
        // The text style is set on the cap and the Text inherits it. The label stays on one line,
        // so a long one widens its cap past the 22 px minimum instead of breaking.
        cap.flex_row()
            .items_center()
            .justify_center()
            .h(px(22))
            .min_w(px(22))
            .padding_x(rem(0.375f))
            .rounded(6)
            .border(1)
            .border_color(look.border)
            .bg(look.fill)
            .text_size(rem(0.75f))
            .line_height(px(12))
            .font_weight(400)
            .font_features(quillon::app::ui::components::tabular_figures())
            .text_color(look.text)
            .child(Text(label).whitespace_nowrap());
        caps.child(std::move(cap));
    }
    return caps;
}

// Writes a float in hexadecimal, which loses no bit: two strings are equal only if the values are,
// where rounded decimals could hide a small shift. The longest result, such as -0x1.fffffep+127,
// fits well within 32 characters.
std::string hex(float v) {
    char out[32];
    std::snprintf(out, sizeof out, "%a", static_cast<double>(v));
    return out;
}
std::string describe(const quillon::uikit::scene::Bounds& b) {
    return hex(b.origin.x) + "," + hex(b.origin.y) + " " + hex(b.size.width) + "x" + hex(b.size.height);
}
std::string describe(const Hsla& c) {
    return hex(c.h) + "/" + hex(c.s) + "/" + hex(c.l) + "/" + hex(c.a);
}

// Key strings in rows of `width` px that wrap and end-align them, as the shortcut map's
// key column does, `x` px from the window's left.
struct CapsScene {
    // The build callback holds `this`, so a scene has to stay where it was constructed for as long
    // as its window draws.
    TestApp t;
    // Kept here as well as in the app, so that a test can read which batches of lines were shaped.
    std::shared_ptr<quillon::uikit::testing::FixedTextSystem> text =
        std::make_shared<quillon::uikit::testing::FixedTextSystem>();
    Window* window = nullptr;
    // Read anew at each build of the view, so a change shows in the next frame of the same window.
    bool boxes = true;

    // Sets the text system before the window opens, then runs until nothing is pending, so that a
    // first frame is there to read when the constructor returns.
    CapsScene(Strings strings, float x, float width, bool as_boxes = true) : boxes(as_boxes) {
        t.app().set_text_system(text);
        auto opened = t.app().open_window<quillon::uikit::testing::BuiltView>(
            {.title = "caps", .size = {600, 400}}, [this, strings, x, width](Window&, App& app) {
                // The strings and sizes are copied into the callbacks, because the view is built
                // again after the constructor's parameters are gone.
                return app.create<quillon::uikit::testing::BuiltView>([this, strings, x, width](
                                                                          Ctx<quillon::uikit::testing::BuiltView>&) {
                    return quillon::uikit::testing::BuiltView{[this, strings, x, width](Window&) {
                        Box keys;
                        keys.flex_row().flex_wrap().justify_end().items_center().gap_x(px(6)).gap_y(px(2)).w(px(width));
                        for (std::size_t i = 0; i < strings.size(); ++i) {
                            // The slash is an item of its own in the wrapping row, and stands
                            // before every string but the first, even after one without labels.
                            if (i > 0) keys.child(Text("/").text_size(px(12)).line_height(px(16)));
                            // Both ways use the same id for the same string, so caps_bounds()
                            // finds either.
                            if (boxes)
                                keys.child(boxed_caps(strings[i], kLook).id(ElementId("caps", i)));
                            else
                                keys.child(KeyCaps(strings[i], kLook).id(ElementId("caps", i)));
                        }
                        Box page;
                        // The top padding of 13.25 px, like a left one of 20.3 px, puts the caps
                        // off whole pixels, where a difference in rounding would show.
                        page.size_full().pl(px(x)).pt(px(13.25f)).flex_col().items_start().child(std::move(keys));
                        return Element(std::move(page));
                    }};
                });
            });
        window = t.app().window(opened->id());
        t.run_until_parked();
    }

    // What the frame drew: each quad and each glyph sprite, in order.
    std::vector<std::string> drawn() const {
        std::vector<std::string> out;
        const quillon::uikit::scene::Scene& s = window->frame().scene();
        // The order number is listed too, so equal lists also mean the same stacking of quads and
        // glyphs.
        for (const quillon::uikit::scene::Quad& q : s.quads())
            out.push_back("quad " + std::to_string(q.order) + " " + describe(q.bounds) + " bg " +
                          describe(q.background.solid) + " edge " + describe(q.border_color) + " " +
                          hex(q.border_widths.top) + " " + hex(q.corner_radii.top_left));
        for (const quillon::uikit::scene::MonochromeSprite& g : s.monochrome_sprites())
            out.push_back("glyph " + std::to_string(g.order) + " " + describe(g.bounds) + " tile " +
                          std::to_string(g.tile.tile_id) + " " + describe(g.color));
        return out;
    }
    std::vector<std::string> caps_bounds(std::size_t count) const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < count; ++i) {
            const FoundElement* f = window->frame().find(ElementId("caps", i));
            // An id that is not in the frame gives "none", which makes the comparison fail with a
            // readable text if only one way lacks it.
            out.push_back(f ? describe(f->bounds.scale(1)) : "none");
        }
        return out;
    }
    // Draws the caps as one element each instead of boxes.
    void as_elements() {
        // Has to change before the frame is asked for, as the build reads it.
        boxes = false;
        window->request_frame();
        t.run_until_parked();
    }
};

TEST(KeyCaps, DrawEveryQuadAndGlyphWhereBoxesWould) {
    struct Case {
        const char* what;
        Strings strings;
        float x;
        float width;
    };
    // The cases cover a label narrower than the minimum width, an empty label, a row too narrow
    // for both strings and a string that draws no cap.
    const std::vector<Case> cases{
        {"modifiers and a key", {{"Ctrl", "Shift", "N"}}, 20, 300},
        {"a cap wider than its label", {{"1"}, {""}, {"]"}}, 20.3f, 300},
        {"two strings wrapped onto two lines", {{"Ctrl", "Backspace"}, {"Ctrl", "Del"}}, 31.7f, 140},
        {"a string of no labels", {{}, {"F5"}}, 20, 300},
    };
    for (const Case& c : cases) {
        CapsScene scene(c.strings, c.x, c.width);
        // Both lists come from one window, boxes first, so the glyphs' tile ids can be compared as
        // well.
        const std::vector<std::string> boxed = scene.drawn();
        const std::vector<std::string> boxed_bounds = scene.caps_bounds(c.strings.size());
        scene.as_elements();
        // Two empty lists would be equal, so the boxes must have drawn something for the next
        // check to count.
        EXPECT_FALSE(boxed.empty()) << c.what;
        EXPECT_EQ(scene.drawn(), boxed) << c.what;
        // Bounds are compared apart from the drawing because a string of no labels draws nothing
        // and yet takes a place in the row.
        EXPECT_EQ(scene.caps_bounds(c.strings.size()), boxed_bounds) << c.what;
    }
}

TEST(KeyCaps, LabelsNewToTheFrameAreShapedInOneBatchWithItsOtherNewTexts) {
    // Starts with the elements at once: boxes drawn first would already have had the labels
    // shaped.
    CapsScene scene({{"Ctrl", "Alt", "Q"}, {"F9"}}, 20, 300, false);
    // An assertion that ends the test, since front() below needs a batch to be there.
    ASSERT_EQ(scene.text->line_batches.size(), 1u);
    for (const char* label : {"Ctrl", "Alt", "Q", "/", "F9"})
        EXPECT_NE(std::ranges::find(scene.text->line_batches.front(), label), scene.text->line_batches.front().end())
            << label;

    // Kept from frame to frame: the next frame shapes nothing.
    scene.window->request_frame();
    scene.t.run_until_parked();
    EXPECT_EQ(scene.text->line_batches.size(), 1u);
}

}  // namespace
