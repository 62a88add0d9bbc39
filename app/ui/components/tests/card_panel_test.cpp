// The card panel drawn on the test platform: its boxes, borders, shadow, gradients, front
// outline and slide as they land in the frame, on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings/theme.h"
#include "app/ui/components/card_panel.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace {

using namespace quillon;
using namespace quillon::app;
using namespace quillon::app::ui::components;
using namespace quillon::uikit;
using namespace std::chrono_literals;

// The arguments of the panel under test; changed between frames.
struct Args {
    // The colour slot, from 0 to kCardTintCount - 1; card_tint() aborts on anything past that.
    std::uint8_t tint = 0;
    std::optional<std::string> subtitle;
    bool accent_border = false;
    // Left at its default, the front layer rests at the top of the clip box.
    PanelLift lift;
    bool dark = false;
    float size = 100;
    float opacity = 1;  // of a box around the panel
};

using View = quillon::uikit::testing::BuiltView;

// One window drawing the panel at (20, 20), with text 1 px wide per px of font size.
struct PanelScene {
    // Owns the app that `window` points into, so the pointer is good for as long as the scene
    // lives.
    TestApp t;
    // Read again whenever the view is built, so a test changes a field and calls redraw() to see
    // the effect.
    Args args;
    WindowId id;
    Window* window = nullptr;

    // The panel of the default arguments as `setup` changes them.
    explicit PanelScene(const std::function<void(Args&)>& setup = {}) {
        // Runs before the window opens, so the first frame is already drawn with the changed
        // arguments.
        if (setup) setup(args);
        // Set before the window opens because the first frame measures text; the widths the tests
        // expect rest on this system's fixed advances.
        t.app().set_text_system(std::make_shared<quillon::uikit::testing::FixedTextSystem>());
        // The view's callbacks hold `this` and read `args` through it, so a scene has to stay at
        // the address where it was built.
        auto opened = t.app().open_window<View>({.title = "card", .size = {400, 300}}, [this](Window&, App& app) {
            return app.create<View>([this](Ctx<View>&) {
                return View{[this](Window& w) {
                    Box holder;
                    // This padding is what puts the panel at (20, 20), the origin that the
                    // expected positions start from.
                    holder.p(px(20))
                        .opacity(args.opacity)
                        .child(card_panel(w, args.tint, args.subtitle, args.accent_border, args.lift, args.dark,
                                          args.size));
                    return Element(Box().size_full().child(std::move(holder)));
                }};
            });
        });
        id = opened->id();
        window = t.app().window(id);
        // Lets the first frame be drawn before the constructor returns, so a test can look
        // elements up at once.
        t.run_until_parked();
    }
    void redraw() {
        // `args` is a plain struct that the window does not watch, so a change to it needs an
        // explicit request for a frame.
        window->request_frame();
        t.run_until_parked();
    }
    void frame_after(Duration d) {
        // The clock moves first, so the frame that follows is drawn at the later time and its
        // animations have advanced by `d`.
        t.advance(d);
        redraw();
    }
    // Throws when the element was not drawn, which ends the test with the element's name instead
    // of a null dereference. The result belongs to the current frame: look the element up again
    // after a redraw.
    const FoundElement& found(const ElementId& element) const {
        const FoundElement* f = window->frame().find(element);
        if (!f) throw std::runtime_error("no element " + element.name);
        return *f;
    }
    bool has(const ElementId& element) const { return window->frame().find(element) != nullptr; }
    const quillon::uikit::scene::Quad& quad(const ElementId& element) const {
        const FoundElement& f = found(element);
        // Insists on exactly one quad, so a test cannot pass by looking at the first of several.
        if (f.quads.size() != 1) throw std::runtime_error("not one quad at " + element.name);
        return f.quads.front();
    }
    const quillon::uikit::scene::Path& path(const ElementId& element) const {
        const FoundElement& f = found(element);
        // The same rule for paths. The drawn-over corners are four paths, so they are read through
        // found() or vertices() instead.
        if (f.paths.size() != 1) throw std::runtime_error("not one path at " + element.name);
        return f.paths.front();
    }
    // The vertices of every path the element painted.
    std::vector<Point<float>> vertices(const ElementId& element) const {
        // Joins the vertices of the element's paths in one list; a caller that wants a single
        // corner has to filter them by position.
        std::vector<Point<float>> out;
        for (const quillon::uikit::scene::Path& p : found(element).paths)
            for (const auto& v : window->frame().scene().path_vertices(p)) out.push_back(v.xy_position);
        return out;
    }
};

// The tolerance, in pixels or alpha, for values that went through float arithmetic.
constexpr float kEps = 1e-3f;

// A scene colour as 8-bit channels and an alpha, for comparing with the listed values.
struct Rgb8a {
    int r, g, b;
    float a;
};
Rgb8a bytes(Hsla c) {
    const settings::Rgba v = to_rgba(c);
    // Rounds to the nearest step instead of cutting off: after the trip through HSL, a channel of
    // 61 may come back as 60.9999, which a plain cast would turn into 60.
    return {static_cast<int>(std::lround(v.r * 255)), static_cast<int>(std::lround(v.g * 255)),
            static_cast<int>(std::lround(v.b * 255)), v.a};
}
void expect_colour(Hsla got, std::uint32_t rgb, float alpha, const std::string& what) {
    // The shift binds tighter than the mask, so 0x3D6B55 splits into 61, 107 and 85.
    const Rgb8a c = bytes(got);
    EXPECT_EQ(c.r, static_cast<int>(rgb >> 16 & 0xFF)) << what;
    EXPECT_EQ(c.g, static_cast<int>(rgb >> 8 & 0xFF)) << what;
    EXPECT_EQ(c.b, static_cast<int>(rgb & 0xFF)) << what;
    EXPECT_NEAR(c.a, alpha, kEps) << what;
}
void expect_gradient(const quillon::uikit::scene::Background& bg, std::uint32_t from, std::uint32_t to,
                     const std::string& what) {
    // Stops this helper when the fill is no gradient, as its two stops would then mean nothing.
    // The calling test goes on with its own checks.
    ASSERT_EQ(bg.tag, quillon::uikit::scene::BackgroundTag::LinearGradient) << what;
    EXPECT_EQ(bg.gradient_angle_or_pattern_height, 180) << what;
    EXPECT_EQ(bg.colors[0].percentage, 0) << what;
    EXPECT_EQ(bg.colors[1].percentage, 1) << what;
    // At an angle of 180 the first stop is the upper one. Both stops are expected to be opaque, so
    // gradients under a lowered opacity need checks of their own.
    expect_colour(bg.colors[0].color, from, 1, what + " top");
    expect_colour(bg.colors[1].color, to, 1, what + " bottom");
}

Bounds<float> vertex_bounds(const std::vector<Point<float>>& points) {
    // The minimum starts at the largest float and the maximum at the lowest, so the first point
    // replaces both, also when its coordinates are negative. With no points the size overflows to
    // minus infinity and any comparison with it fails, so missing vertices do not go unnoticed.
    Bounds<float> b{{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()}, {}};
    float right = std::numeric_limits<float>::lowest(), bottom = right;
    for (Point<float> p : points) {
        b.origin.x = std::min(b.origin.x, p.x);
        b.origin.y = std::min(b.origin.y, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    b.size = {right - b.origin.x, bottom - b.origin.y};
    return b;
}

// ---- Measures

struct SizeCase {
    float size;
    // The measures are tied together: `inner_h` is `h` less twice the padding `p`, and
    // `inner_radius` is `radius` less `p`. At 100 px that is 96 - 7 = 89 and 12 - 3.5 = 8.5.
    float h, p, inner_h, radius, inner_radius, shadow_offset, blur;
    std::optional<float> font_size, line_height;  // none: no subtitle
};

TEST(CardPanel, MeasuresFollowTheWidth) {
    // The rows are chosen for their limits. At 20 px the padding, radius, shadow offset and blur
    // stop at 2, 4, 1 and 2 instead of shrinking in proportion. The widths 64 and 63.9 lie on
    // either side of the point where the subtitle disappears. Heights are whole pixels: 0.96 of 64
    // is 61.44 and gives 61.
    const SizeCase cases[] = {
        {100, 96, 3.5f, 89, 12, 8.5f, 3, 8, 9, 12},
        {20, 19, 2, 15, 4, 2, 1, 2, {}, {}},
        {64, 61, 2.24f, 56.52f, 7.68f, 5.44f, 1.92f, 5.12f, 9, 11},
        {63.9f, 61, 2.2365f, 56.527f, 7.668f, 5.4315f, 1.917f, 5.112f, {}, {}},
        {200, 192, 7, 178, 24, 17, 6, 16, 12, 15},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        // The subtitle is given at every width, so where it is missing the width alone has removed
        // it.
        PanelScene s([&](Args& a) {
            a.subtitle = "12 items";
            a.size = c.size;
        });
        const FoundElement& card = s.found("card-panel-card");
        EXPECT_EQ(card.bounds, (Bounds<float>{{20, 20}, {c.size, c.h}}));
        const quillon::uikit::scene::Quad& q = s.quad("card-panel-card");
        EXPECT_NEAR(q.corner_radii.top_left, c.radius, kEps);
        EXPECT_NEAR(q.corner_radii.bottom_right, c.radius, kEps);

        // The clip box fills the padded area inside the hairline.
        const Bounds<float> clip = s.found("card-panel-clip").bounds;
        EXPECT_NEAR(clip.origin.x, 20 + 1 + c.p, kEps);
        EXPECT_NEAR(clip.origin.y, 20 + 1 + c.p, kEps);
        // The hairline and the padding come off both sides: 100 - 2 - 7 leaves 91 px.
        EXPECT_NEAR(clip.size.width, c.size - 2 - 2 * c.p, kEps);

        // The front layer and the back bands are measured on the inner height.
        const Bounds<float> front = s.found("card-panel-front").bounds;
        EXPECT_NEAR(front.size.height, c.inner_h, kEps);
        // At 100 px the band is 0.27 of 89, or 24.03 px; measured on the outer height of 96 it
        // would be 25.92.
        EXPECT_NEAR(s.found("card-panel-back-top").bounds.size.height, 0.27f * c.inner_h, kEps);

        // The clip box's corners are drawn over on a quarter circle of the inner radius.
        std::vector<Point<float>> top_left;
        // The element paints all four corners, so the vertices left of and above the clip box's
        // middle are picked out as the top left one.
        for (Point<float> v : s.vertices("card-panel-corners"))
            if (v.x < clip.origin.x + clip.size.width / 2 && v.y < clip.origin.y + clip.size.height / 2)
                top_left.push_back(v);
        const Bounds<float> cap = vertex_bounds(top_left);
        EXPECT_NEAR(cap.origin.x, clip.origin.x, kEps);
        EXPECT_NEAR(cap.origin.y, clip.origin.y, kEps);
        // A wider tolerance than elsewhere, as this edge comes from the vertices of a drawn curve.
        EXPECT_NEAR(cap.size.width, c.inner_radius, 1e-2f);
        EXPECT_NEAR(cap.size.height, c.inner_radius, 1e-2f);

        // Ends the test here if there is no shadow, since front() on an empty list is undefined.
        ASSERT_EQ(s.found("card-panel-card").shadows.size(), 1u);
        const quillon::uikit::scene::Shadow& shadow = s.found("card-panel-card").shadows.front();
        EXPECT_NEAR(shadow.bounds.origin.x, 20, kEps);
        EXPECT_NEAR(shadow.bounds.origin.y, 20 + c.shadow_offset, kEps);
        EXPECT_NEAR(shadow.blur_radius, c.blur, kEps);
        EXPECT_EQ(shadow.bounds.size, (Size<float>{c.size, c.h}));  // no spread

        EXPECT_EQ(s.has("card-panel-subtitle"), c.font_size.has_value());
        // The rows for 20 and 63.9 end here; their sizes are empty and must not be dereferenced
        // below.
        if (!c.font_size) continue;
        // Eight characters, each as wide as the font size, on one line of the line height,
        // 1.5 p above the front layer's bottom and 2 p from its left.
        const Bounds<float> line = s.found("card-panel-subtitle").bounds;
        // "12 items" at font size 9 is 8 * 9 = 72 px wide.
        EXPECT_NEAR(line.size.width, 8 * *c.font_size, kEps);
        EXPECT_NEAR(line.size.height, *c.line_height, kEps);
        EXPECT_NEAR(line.origin.x, front.origin.x + 2 * c.p, kEps);
        EXPECT_NEAR(line.bottom(), front.bottom() - 1.5f * c.p, kEps);
    }
}

TEST(CardPanel, NoSubtitleGivenDrawsNone) {
    // The default width of 100 has room for a subtitle, so it is the missing text that leaves it
    // out here.
    PanelScene s;
    EXPECT_FALSE(s.has("card-panel-subtitle"));
}

TEST(CardPanel, SubtitleIsInTheMutedTextColour) {
    for (bool dark : {false, true}) {
        PanelScene s([&](Args& a) {
            a.subtitle = "12 items";
            a.dark = dark;
        });
        const Bounds<float> line = s.found("card-panel-subtitle").bounds;
        std::size_t glyphs = 0;
        // Glyphs are placed on whole pixels, so the first may start left of the line.
        const Bounds<float> ink{{std::floor(line.left()), line.top()}, {line.size.width + 1, line.size.height}};
        for (const auto& sprite : s.window->frame().scene().monochrome_sprites())
            if (ink.contains(sprite.bounds.origin)) {
                // Counted because the colour check sits inside the loop: with no glyph found, the
                // loop alone would pass.
                ++glyphs;
                expect_colour(sprite.color, dark ? 0xA29A8C : 0x686053, 1, "subtitle");
            }
        EXPECT_EQ(glyphs, 7u);  // the space draws nothing
    }
}

// ---- Card look

TEST(CardPanel, BorderAndShadowFollowTheLookAndTheAccentFlag) {
    struct Case {
        bool dark, accent;
        // The accent flag decides the border's width and colour, while the surface and the shadow
        // follow the look alone. The clip box moves with the width: its left edge is at 20 + 1 +
        // 3.5 = 24.5 under the hairline and at 25.5 under the accent border.
        float width;
        std::uint32_t colour;
        float alpha;
        std::uint32_t surface;
        float shadow_alpha;
    };
    const Case cases[] = {
        {false, false, 1, 0x000000, 0.07f, 0xFAF8F5, 0.07f},
        {true, false, 1, 0xFFFFFF, 0.07f, 0x262320, 0.30f},
        {false, true, 2, 0x3D6B55, 1, 0xFAF8F5, 0.07f},
        {true, true, 2, 0x9FBFAE, 1, 0x262320, 0.30f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dark " << c.dark << " accent " << c.accent);
        PanelScene s([&](Args& a) {
            a.accent_border = c.accent;
            a.dark = c.dark;
        });
        const quillon::uikit::scene::Quad& q = s.quad("card-panel-card");
        EXPECT_EQ(q.border_widths, quillon::uikit::scene::Edges::all(c.width));
        expect_colour(q.border_color, c.colour, c.alpha, "border");
        expect_colour(q.background.solid, c.surface, 1, "surface");
        expect_colour(s.found("card-panel-card").shadows.front().color, 0x000000, c.shadow_alpha, "shadow");
        // The drawn-over corners are in the card's surface, so the clip box looks rounded.
        const auto& corners = s.found("card-panel-corners").paths;
        // Four are required, as the loop below would say nothing about a corner that was not
        // drawn.
        EXPECT_EQ(corners.size(), 4u) << "a path for each corner";
        for (const quillon::uikit::scene::Path& corner : corners)
            expect_colour(corner.color.solid, c.surface, 1, "corners");
        // The clip box sits inside whichever border is drawn.
        EXPECT_NEAR(s.found("card-panel-clip").bounds.origin.x, 20 + c.width + 3.5f, kEps);
    }
}

// ---- Back gradients

TEST(CardPanel, BackBandsSplitAtAQuarterOfTheHeightForEverySlotInBothLooks) {
    // Slot: the light top, base and deep colours, then the dark base and deep ones.
    struct Slot {
        std::uint32_t light_top, light_base, light_deep, dark_base, dark_deep;
    };
    // Sized by the count, so a slot added to the table without a row here is compared with zeros,
    // that is with black, while a surplus row does not compile.
    const Slot slots[kCardTintCount] = {
        {0xEDF3EF, 0xE3EDE6, 0xD3E2D8, 0x2C3A31, 0x243029}, {0xEDF1F7, 0xE3E9F2, 0xD2DCEA, 0x2C333F, 0x252B35},
        {0xE9F4F5, 0xDDEEF0, 0xCBE3E6, 0x28393B, 0x213032}, {0xF3ECF4, 0xECE2EE, 0xDED0E2, 0x382E3B, 0x2F2632},
        {0xF7ECED, 0xF2E2E4, 0xE8D0D4, 0x3C2E31, 0x332628}, {0xF7F1E6, 0xF3EAD8, 0xE9DBC0, 0x3D3527, 0x332C20},
        {0xF5F1EC, 0xEFEAE2, 0xE4DED4, 0x35312B, 0x2C2924}, {0xF9EDEB, 0xF6E4E0, 0xEDD2CC, 0x3F2D2A, 0x352623},
        {0xECF1F9, 0xE1E9F5, 0xCFDCEF, 0x2B3446, 0x242B3A}, {0xEDF5E8, 0xE4EFDC, 0xD3E4C7, 0x2F3C29, 0x273122},
        {0xFAEFE7, 0xF7E7DA, 0xF0D6C2, 0x40322A, 0x352A22}, {0xE7F3F9, 0xDAEDF5, 0xC6E1EE, 0x253842, 0x1E2F38},
        {0xF9F3DB, 0xF6EDC8, 0xEEE0A6, 0x3F3A22, 0x34301B}, {0xF1F2F4, 0xE9EBEE, 0xDBDEE3, 0x2E3036, 0x26282D},
        {0xF7EEE8, 0xF2E5DB, 0xE8D3C3, 0x3C3029, 0x322822},
    };
    // One scene serves all slots and looks; the arguments are changed and redrawn in place, so
    // this also covers a panel whose tint changes while it is shown.
    PanelScene s;
    const float inner_h = 89;
    for (std::uint8_t tint = 0; tint < kCardTintCount; ++tint)
        for (bool dark : {false, true}) {
            const Slot& slot = slots[tint];
            // Cast to int because a std::uint8_t is streamed as a character.
            SCOPED_TRACE(::testing::Message() << "slot " << int(tint) << (dark ? " dark" : " light"));
            s.args.tint = tint;
            s.args.dark = dark;
            s.redraw();
            // In the dark look the top colour equals the base, so the upper band is a gradient
            // between two equal colours and looks flat.
            const std::uint32_t top = dark ? slot.dark_base : slot.light_top;
            const std::uint32_t base = dark ? slot.dark_base : slot.light_base;
            const std::uint32_t deep = dark ? slot.dark_deep : slot.light_deep;
            const Bounds<float> clip = s.found("card-panel-clip").bounds;
            const quillon::uikit::scene::Quad& back_top = s.quad("card-panel-back-top");
            const quillon::uikit::scene::Quad& back_body = s.quad("card-panel-back-body");
            // The light top is mixed at run time and kept on whole 8-bit steps.
            EXPECT_EQ(card_tint(tint, dark).top, rgb8(top));
            expect_gradient(back_top.background, top, base, "back top");
            expect_gradient(back_body.background, base, deep, "back body");
            EXPECT_NEAR(back_top.bounds.origin.y, clip.origin.y, kEps);
            EXPECT_NEAR(back_top.bounds.size.height, 0.27f * inner_h, kEps);
            // The lower band starts where the upper one ends, 24.03 px down, and takes the
            // remaining 64.97, so the two fill the inner height with no gap or overlap.
            EXPECT_NEAR(back_body.bounds.origin.y, clip.origin.y + 0.27f * inner_h, kEps);
            EXPECT_NEAR(back_body.bounds.size.height, inner_h - 0.27f * inner_h, kEps);
            EXPECT_EQ(back_top.bounds.size.width, clip.size.width);
            EXPECT_EQ(back_body.bounds.origin.x, clip.origin.x);
        }
}

TEST(CardPanelDeathTest, ASlotPastTheTableIsAProgrammingError) {
    // The count itself is the first index past the end. The call runs in a child process, which
    // has to die with this message.
    EXPECT_DEATH(card_tint(kCardTintCount, false), "tint out of range");
}

// ---- Front shape

TEST(CardPanel, FrontShapeSpansTheLayerFromTheTabTopWithTheHighlightOnTheBodyTop) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        PanelScene s([&](Args& a) { a.dark = dark; });
        // The inner height and outer radius of the default 100 px card, as listed in the table of
        // measures.
        const float inner_h = 89, radius = 12;
        const Bounds<float> clip = s.found("card-panel-clip").bounds;
        const Bounds<float> front = s.found("card-panel-front").bounds;
        EXPECT_EQ(front.origin, clip.origin);  // resting at 0: at the top of the clip box
        EXPECT_EQ(front.size.width, clip.size.width);

        const quillon::uikit::scene::Path& shape = s.path("card-panel-shape");
        expect_gradient(shape.color, dark ? 0x312D29 : 0xFFFDFA, dark ? 0x282521 : 0xF1ECE4, "front");
        const Bounds<float> drawn = vertex_bounds(s.vertices("card-panel-shape"));
        EXPECT_NEAR(drawn.origin.x, front.origin.x, kEps);
        EXPECT_NEAR(drawn.size.width, front.size.width, kEps);
        // The tab's top is 0.4 of the inner height down, at 35.6 px, and the body's top, where the
        // highlight lies, at half of it, 44.5 px.
        EXPECT_NEAR(drawn.origin.y, front.origin.y + 0.4f * inner_h, kEps);
        EXPECT_NEAR(drawn.bottom(), front.origin.y + inner_h, kEps);

        const quillon::uikit::scene::Quad& line = s.quad("card-panel-highlight");
        EXPECT_NEAR(line.bounds.origin.y, front.origin.y + 0.5f * inner_h, kEps);
        // Taken from the card's width of 100, not the front layer's 91, so the line starts 42 px
        // in. On the right it stops 0.6 * 12 = 7.2 px short, before the rounded corner.
        EXPECT_NEAR(line.bounds.origin.x, front.origin.x + 0.42f * 100, kEps);
        EXPECT_NEAR(line.bounds.right(), front.right() - 0.6f * radius, kEps);
        EXPECT_EQ(line.bounds.size.height, 1);
        expect_colour(line.background.solid, 0xFFFFFF, dark ? 0.10f : 0.75f, "highlight");
    }
}

TEST(CardPanel, FrontShapeColoursTakeTheCurrentOpacity) {
    // The opacity is set on the box around the panel, so the shape has to pick it up from its
    // surroundings, and in both stops of its gradient.
    PanelScene s([](Args& a) { a.opacity = 0.5f; });
    const quillon::uikit::scene::Background& fill = s.path("card-panel-shape").color;
    EXPECT_NEAR(fill.colors[0].color.a, 0.5f, kEps);
    EXPECT_NEAR(fill.colors[1].color.a, 0.5f, kEps);
}

// The shortest distance from `p` to the polyline.
float distance_to(const std::vector<Point<float>>& line, Point<float> p) {
    float best = std::numeric_limits<float>::max();
    // Written as `i + 1 < size` so that an empty line does not wrap around; with fewer than two
    // points the result stays at the largest float.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Point<float> a = line[i], b = line[i + 1];
        const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        // Projects the point on the segment and clamps to its ends: from (12, 0) to the segment
        // (0, 0)-(10, 0), t is 1.2, becomes 1, and the distance is 2. A segment of no length takes
        // t = 0, which avoids a division by zero.
        const float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f) : 0;
        best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
    return best;
}

TEST(CardPanelOutline, TracesTheTabTheStepAndTheBody) {
    struct Case {
        Bounds<float> bounds;
        float upper, lower;
        // In the rows below `r` is 0.07 of the width but at least 3, and `d` is the difference of
        // the two tops but at least 1: 0.07 * 89 = 6.23 and 44.5 - 35.6 = 8.9.
        float r, d;  // the corner radius and the step's half width
    };
    const Case cases[] = {
        {{{0, 0}, {89, 89}}, 35.6f, 44.5f, 6.23f, 8.9f},  // the panel of a 100 px card
        {{{10, 20}, {200, 100}}, 40, 50, 14, 10},         // placed away from the origin
        {{{0, 0}, {20, 15}}, 6, 7.5f, 3, 1.5f},           // small: the radius stays at 3
        {{{0, 0}, {100, 50}}, 20, 20, 7, 1},              // level tops: the step stays 1 wide
        // The step meets the tab's corner and the lower corner reaches the bottom: the
        // straight pieces between them have no length.
        {{{0, 0}, {100, 52}}, 10, 45, 7, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bounds.size.width << " x " << c.bounds.size.height);
        const auto lines = card_panel_outline(c.bounds, c.upper, c.lower).flatten();
        // One closed outline is required before its points are indexed.
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_TRUE(lines[0].closed);
        const auto& pts = lines[0].points;
        // Two equal neighbours would be a piece of no length, which the last row would produce if
        // its empty straight pieces were kept.
        for (std::size_t i = 1; i < pts.size(); ++i) EXPECT_NE(pts[i], pts[i - 1]) << "point " << i;
        const float l = c.bounds.left(), w = c.bounds.size.width, bottom = c.bounds.bottom();
        // For the box placed at (10, 20) these come to u = 60, v = 70 and step = 10 + 84 = 94, so
        // an outline that ignored the origin would fail.
        const float u = c.bounds.top() + c.upper, v = c.bounds.top() + c.lower, step = l + 0.42f * w;
        EXPECT_NEAR(pts.front().x, l, kEps);
        // The outline starts below the tab's rounded corner; the left side is the closing edge,
        // from the last point back up to here.
        EXPECT_NEAR(pts.front().y, u + c.r, kEps);
        // It ends along the bottom, from the right edge to the left.
        ASSERT_GE(pts.size(), 3u);
        EXPECT_NEAR(pts[pts.size() - 2].x, l + w, kEps);
        EXPECT_NEAR(pts[pts.size() - 2].y, bottom, kEps);
        EXPECT_NEAR(pts.back().x, l, kEps);
        EXPECT_NEAR(pts.back().y, bottom, kEps);
        // The ends of its pieces, in order.
        const Point<float> corners[] = {
            {l + c.r, u}, {step - c.d, u}, {step + c.d, v}, {l + w - c.r, v}, {l + w, v + c.r}};
        // Searching on from the previous match proves the order. The match itself stays in the
        // range, as in the last row the tab's corner ends at x = 7, which is also where the step
        // begins (42 - 35).
        std::size_t from = 0;
        for (Point<float> corner : corners) {
            const auto at = std::find_if(pts.begin() + static_cast<std::ptrdiff_t>(from), pts.end(), [&](auto p) {
                return std::abs(p.x - corner.x) < kEps && std::abs(p.y - corner.y) < kEps;
            });
            ASSERT_NE(at, pts.end()) << corner.x << ", " << corner.y;
            from = static_cast<std::size_t>(at - pts.begin());
        }
        // The curves pass where their control points put them: the tab's corner through
        // its quarter point, the step through its middle.
        auto closed = pts;
        // The start is repeated at the end so that the closing edge counts as a segment too.
        closed.push_back(pts.front());
        // A quadratic curve with its control point in the corner passes a quarter of the radius
        // from both sides at its middle: 1.56 px for r = 6.23. The tolerance leaves room for the
        // chords that stand in for the curve.
        EXPECT_LT(distance_to(closed, {l + 0.25f * c.r, u + 0.25f * c.r}), 0.11f);
        EXPECT_LT(distance_to(closed, {step, (u + v) / 2}), 0.11f);
        EXPECT_LT(distance_to(closed, {l + w - 0.25f * c.r, v + 0.25f * c.r}), 0.11f);
        // Curves may not swing outside the box or above the tab's top, where the clip box would
        // cut them.
        for (Point<float> p : pts) {
            EXPECT_GE(p.x, l - kEps);
            EXPECT_LE(p.x, l + w + kEps);
            EXPECT_GE(p.y, u - kEps);
            EXPECT_LE(p.y, bottom + kEps);
        }
    }
}

// ---- Lift

TEST(CardPanel, RestingLiftPlacesTheFrontLayerAtItsOffset) {
    // At rest the first number places the layer, in units of 0.06 of the inner height: 1 gives
    // 5.34 px down and 0 the top. The second number, 0 here, has no effect.
    PanelScene s([](Args& a) { a.lift = {kPanelResting, 1, 0, 0}; });
    const Bounds<float> clip = s.found("card-panel-clip").bounds;
    EXPECT_NEAR(s.found("card-panel-front").bounds.origin.y, clip.origin.y + 0.06f * 89, kEps);
    s.args.lift.from = 0;
    s.redraw();
    EXPECT_EQ(s.found("card-panel-front").bounds.origin.y, clip.origin.y);
}

TEST(CardPanel, SlidingLiftMovesTheFrontDownOnceAndANewKeyStartsAgain) {
    // A slide from 0 to 1 under key 7; a slide takes 150 ms.
    PanelScene s([](Args& a) { a.lift = {kPanelSliding, 0, 1, 7}; });
    const float clip_top = s.found("card-panel-clip").bounds.origin.y;
    const float step = 0.06f * 89;
    // While sliding, the front layer is found under the key. The lookup throws for a key that is
    // not drawn, so calling this also proves that the new key has taken over.
    auto offset = [&](std::uint64_t key) { return s.found(ElementId("card-panel", key)).bounds.origin.y - clip_top; };
    EXPECT_FALSE(s.has("card-panel-front"));
    EXPECT_NEAR(offset(7), 0, kEps);
    s.frame_after(75ms);
    // Half the time covers far more than half the way: 1 - 0.5^5 = 0.969 of the step, about 5.17
    // of its 5.34 px.
    EXPECT_NEAR(offset(7), step * (1 - std::pow(0.5f, 5.0f)), kEps);
    s.frame_after(75ms);
    EXPECT_NEAR(offset(7), step, kEps);
    s.frame_after(300ms);
    EXPECT_NEAR(offset(7), step, kEps);  // played once: it stays down

    s.args.lift = {kPanelSliding, 1, 0, 8};
    // Redrawn without moving the clock, so the new slide is seen at its very start: down by the
    // whole step, where the last one ended.
    s.redraw();
    EXPECT_NEAR(offset(8), step, kEps);
    s.frame_after(150ms);
    EXPECT_NEAR(offset(8), 0, kEps);
    // The shape and its highlight travel with the layer.
    EXPECT_NEAR(vertex_bounds(s.vertices("card-panel-shape")).origin.y, clip_top + 0.4f * 89, kEps);
}

}  // namespace
