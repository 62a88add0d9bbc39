/*
 * Checks how a window's frame is built and how input finds its way through it, on a test platform
 * with a clock the tests move by hand. The first tests fill scenes directly and look at the order,
 * batches and fingerprints that come out. The later ones go through Harness: it opens a window
 * whose view calls the test's own build function, sends input events, and runs the loop until it
 * parks, after which the frame can be read. Build functions capture the test's locals by
 * reference, so changing a local shows only once another frame has been drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using quillon::uikit::scene::Batch;
using quillon::uikit::scene::PrimitiveKind;
using B = Bounds<float>;

// A view whose render is whatever the test says.
struct View {
    // Called for each frame that is drawn. What it captures by reference must outlive the window,
    // so the tests declare those locals before their Harness.
    std::function<Element(Window&, Ctx<View>&)> build;
    Element render(Window& window, Ctx<View>& cx) { return build(window, cx); }
};

// Owns the app, one window and its view, and wraps each input event in a run of the loop, so that
// the next line of a test sees the settled state.
class Harness {
public:
    // The size is logical. A scale other than 1 comes as a resize after opening, and the run at
    // the end draws the first frame, so frame() can be read as soon as the constructor returns.
    explicit Harness(std::function<Element(Window&, Ctx<View>&)> build, Size<float> size = {400, 300},
                     float scale = 1) {
        auto opened = t.app().open_window<View>({.title = "test", .size = size}, [&](Window&, App& app) {
            return app.create<View>([&](Ctx<View>&) { return View{build}; });
        });
        handle = *opened;
        window = t.app().window(handle.id());
        if (scale != 1) t.platform().resize(handle.id(), size, scale);
        t.run_until_parked();
    }

    const Frame& frame() const { return window->frame(); }
    // For changes to a test's own locals: the app cannot see those, so nothing else would ask for
    // a new frame.
    void redraw() {
        window->request_frame();
        t.run_until_parked();
    }
    // Delivers one event and lets everything it started finish. A test that needs two events with
    // no frame between them must call the platform directly.
    void send(const InputEvent& event) {
        t.platform().input(handle.id(), event);
        t.run_until_parked();
    }
    // A move with no button held; tests of dragging send the event themselves with the button set.
    void move(Point<float> p) { send(MouseMoveEvent{p, std::nullopt, {}}); }
    // The last field is the click count, fixed at 1 here, so a double click has to be sent by
    // hand.
    void down(Point<float> p, MouseButton b = MouseButton::Left) { send(MouseDownEvent{b, p, {}, 1}); }
    void up(Point<float> p, MouseButton b = MouseButton::Left) { send(MouseUpEvent{b, p, {}, 1}); }
    void click(Point<float> p) {
        down(p);
        up(p);
    }
    void key(std::string key, Modifiers m = {}) { send(KeyDownEvent{std::move(key), m, std::nullopt, false}); }
    Point<float> center_of(const ElementId& id) const {
        const FoundElement* f = frame().find(id);
        // Marks the test as failed and then still returns a point, so that a missing element does
        // not end in a null dereference.
        EXPECT_NE(f, nullptr);
        if (!f) return {};
        return {f->bounds.origin.x + f->bounds.size.width / 2, f->bounds.origin.y + f->bounds.size.height / 2};
    }

    TestApp t;
    WindowHandle<View> handle;
    Window* window = nullptr;
};

// Takes the wanted colour as RGBA and converts it the way painting does. The small tolerance is
// for rounding in the conversion.
void expect_hsla(const Hsla& got, Rgba want) {
    const Hsla h = to_hsla(want);
    EXPECT_NEAR(got.h, h.h, 1e-5);
    EXPECT_NEAR(got.s, h.s, 1e-5);
    EXPECT_NEAR(got.l, h.l, 1e-5);
    EXPECT_NEAR(got.a, h.a, 1e-5);
}

void expect_bounds(const B& got, const B& want) {
    EXPECT_NEAR(got.origin.x, want.origin.x, 1e-3);
    EXPECT_NEAR(got.origin.y, want.origin.y, 1e-3);
    EXPECT_NEAR(got.size.width, want.size.width, 1e-3);
    EXPECT_NEAR(got.size.height, want.size.height, 1e-3);
}

// Every kind's batches cover its array once, in order, without gaps.
void expect_batches_cover(const scene::Scene& s) {
    // For each kind, the index at which its next batch has to begin. Quads 0 to 2 followed by
    // quads 2 to 5 pass; a second batch from 3 would leave a gap and fail.
    std::uint32_t next[8] = {};
    for (const Batch& b : s.batches()) {
        const auto k = static_cast<std::size_t>(b.kind);
        EXPECT_EQ(b.start, next[k]);
        EXPECT_LT(b.start, b.end);
        next[k] = b.end;
    }
    // The first four kinds are numbered shadows, quads, paths, underlines, so after the last batch
    // each count must equal the length of that kind's array.
    EXPECT_EQ(next[0], s.shadows().size());
    EXPECT_EQ(next[1], s.quads().size());
    EXPECT_EQ(next[2], s.paths().size());
    EXPECT_EQ(next[3], s.underlines().size());
}

// Scene

TEST(Scene, BatchesFollowPaintOrderWhereThingsOverlapAndMergeWhereTheyDoNot) {
    auto quad = [](B b) {
        scene::Quad q;
        q.bounds = b;
        q.content_mask = {{0, 0}, {1000, 1000}};
        return q;
    };
    auto path = [](B b) {
        scene::Path p;
        p.bounds = b;
        p.content_mask = {{0, 0}, {1000, 1000}};
        return p;
    };
    const std::vector<scene::PathVertex> triangle = {
        {{10, 10}, {0, 1}, {}}, {{50, 10}, {0, 1}, {}}, {{10, 50}, {0, 1}, {}}};

    scene::Scene stacked;
    stacked.clear({1000, 1000});
    // insert answers with the draw order: one more than the highest order the new record overlaps,
    // or 1 if it overlaps nothing. The path lies on the quad and gets 2, the small quad lies on
    // the path and gets 3.
    EXPECT_EQ(stacked.insert(quad({{0, 0}, {100, 100}})), 1u);
    EXPECT_EQ(stacked.insert(path({{10, 10}, {40, 40}}), triangle), 2u);
    EXPECT_EQ(stacked.insert(quad({{20, 20}, {10, 10}})), 3u);
    stacked.finish();
    // The two quads cannot share a batch, since the path has to be drawn after the first and
    // before the second.
    EXPECT_EQ(
        std::vector<Batch>(stacked.batches().begin(), stacked.batches().end()),
        (std::vector<Batch>{
            {PrimitiveKind::Quads, 0, 1, {}}, {PrimitiveKind::Paths, 0, 1, {}}, {PrimitiveKind::Quads, 1, 2, {}}}));
    EXPECT_EQ(stacked.path_vertices(stacked.paths()[0]).size(), 3u);

    // The same three shapes with no overlap all get order 1, so nothing stands between the quads
    // and they become one batch.
    scene::Scene apart;
    apart.clear({1000, 1000});
    apart.insert(quad({{0, 0}, {50, 50}}));
    apart.insert(path({{300, 300}, {40, 40}}), triangle);
    apart.insert(quad({{600, 0}, {50, 50}}));
    // Dropped: outside the surface, and outside its own content mask.
    EXPECT_EQ(apart.insert(quad({{2000, 0}, {50, 50}})), 0u);
    scene::Quad masked = quad({{0, 600}, {50, 50}});
    // The mask covers 100 to 110 in both directions and the quad begins at y 600, so no pixel
    // would be left. Order 0 says that the record was not taken.
    masked.content_mask = {{100, 100}, {10, 10}};
    EXPECT_EQ(apart.insert(masked), 0u);
    apart.finish();
    EXPECT_EQ(std::vector<Batch>(apart.batches().begin(), apart.batches().end()),
              (std::vector<Batch>{{PrimitiveKind::Quads, 0, 2, {}}, {PrimitiveKind::Paths, 0, 1, {}}}));

    scene::Scene sprites;
    sprites.clear({1000, 1000});
    // The sprites lie 100 px apart and share one order, so only the texture can split them: the
    // first two go together and the third needs its own batch.
    const std::uint32_t textures[] = {0, 0, 1};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t texture = textures[i];
        scene::MonochromeSprite s;
        s.bounds = {{static_cast<float>(i) * 100, 0}, {10, 10}};
        s.content_mask = {{0, 0}, {1000, 1000}};
        s.tile.texture_id = {texture, 0};
        sprites.insert(s);
    }
    sprites.finish();
    ASSERT_EQ(sprites.batches().size(), 2u);
    EXPECT_EQ(sprites.batches()[0], (Batch{PrimitiveKind::MonochromeSprites, 0, 2, {0, 0}}));
    EXPECT_EQ(sprites.batches()[1], (Batch{PrimitiveKind::MonochromeSprites, 2, 3, {1, 0}}));
}

TEST(Scene, RecordsComeOutStablyByOrderFrameAfterFrameInAWindowsTwoScenes) {
    // Per frame: a stack of `depth` quads at the left, then sprites that alternate between
    // on the stack (order above it) and beside it (order 1), numbered by their x. The two
    // scenes take turns, as a window's frames do, at sizes that grow and shrink, and with
    // stacks deep enough that the sprites' orders run far past their count.
    scene::Scene scenes[2];
    // Frames with an even index go to the first scene and odd ones to the second, so each scene
    // sees its stack grow and shrink: 3, 2, 5 in one and 40, 300, 120 in the other.
    const std::size_t depths[] = {3, 40, 2, 300, 5, 120};
    const std::size_t counts[] = {9, 200, 4, 7, 60, 3};
    for (std::size_t frame = 0; frame < 6; ++frame) {
        scene::Scene& scene = scenes[frame % 2];
        scene.clear({4000, 1000});
        for (std::size_t i = 0; i < depths[frame]; ++i) {
            scene::Quad q;
            q.bounds = {{0, 0}, {20, 20}};
            q.content_mask = {{0, 0}, {4000, 1000}};
            scene.insert(q);
        }
        std::vector<std::pair<std::uint32_t, float>> expected;  // (order, x) as inserted
        for (std::size_t i = 0; i < counts[frame]; ++i) {
            scene::MonochromeSprite sprite;
            const bool on_stack = i % 2 == 0;
            const float x = static_cast<float>(i);
            // Sprites on the stack sit 0.02 px apart and so overlap one another too. In the first
            // frame, with 3 quads, sprites 0, 2, 4 get orders 4, 5, 6. Those beside it start 12 px
            // apart and are 10 wide, so all of them stay at order 1.
            sprite.bounds = on_stack ? B{{x / 100, 0}, {1, 1}} : B{{100 + 12 * x, 0}, {10, 10}};
            sprite.content_mask = {{0, 0}, {4000, 1000}};
            expected.emplace_back(scene.insert(sprite), x);
        }
        scene.finish();
        // Stable, because records of equal order must keep the order in which they were inserted.
        // The first frame expects 1, 3, 5, 7 and then 0, 2, 4, 6, 8.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The sprite's number is worked back from its left edge: below 100 it is on the stack and
        // was divided by 100, otherwise it was placed at 100 plus 12 times the number.
        std::vector<std::pair<std::uint32_t, float>> got;
        for (const scene::MonochromeSprite& s : scene.monochrome_sprites())
            got.emplace_back(s.order,
                             s.bounds.origin.x < 100 ? s.bounds.origin.x * 100 : (s.bounds.origin.x - 100) / 12);
        // Removes the float error of that calculation, so that the numbers compare exactly.
        for (auto& [order, x] : got) x = std::round(x);
        EXPECT_EQ(got, expected) << "frame " << frame;
    }
}

TEST(Scene, OnlyRealOverlapStacksSoTextBetweenBoxesStaysOneBatch) {
    // A row of glyphs, side by side in one 64 px cell, with a path icon below them in the
    // same cell and a highlight box painted over the last glyph.
    scene::Scene text;
    text.clear({1000, 1000});
    auto glyph = [&](float x) {
        scene::MonochromeSprite s;
        s.bounds = {{x, 4}, {8, 12}};
        s.content_mask = {{0, 0}, {1000, 1000}};
        return text.insert(s);
    };
    // The glyphs are 8 px wide and start 9 px apart, so a gap of one pixel keeps each of them at
    // order 1.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(glyph(static_cast<float>(i) * 9), 1u) << i;
    scene::Path icon;
    icon.bounds = {{0, 30}, {16, 16}};
    icon.content_mask = {{0, 0}, {1000, 1000}};
    const std::vector<scene::PathVertex> triangle = {
        {{0, 30}, {0, 1}, {}}, {{16, 30}, {0, 1}, {}}, {{0, 46}, {0, 1}, {}}};
    // The icon starts at y 30 and the glyphs end at y 16. Lying near them is not enough to raise
    // its order.
    EXPECT_EQ(text.insert(icon, triangle), 1u);
    scene::Quad highlight;
    highlight.bounds = {{36, 2}, {12, 16}};
    highlight.content_mask = {{0, 0}, {1000, 1000}};
    // The box spans x 36 to 48 and covers the fifth glyph, which runs from 36 to 44.
    EXPECT_EQ(text.insert(highlight), 2u);
    // Edges that only touch do not overlap.
    EXPECT_EQ(glyph(48), 1u);
    // Over the highlight again.
    EXPECT_EQ(glyph(40), 3u);
    // The sixth glyph, at x 48, joins the first five under the box. The seventh, at 40, lies on it
    // and so comes in a batch of its own after the quad.
    text.finish();
    EXPECT_EQ(std::vector<Batch>(text.batches().begin(), text.batches().end()),
              (std::vector<Batch>{{PrimitiveKind::Paths, 0, 1, {}},
                                  {PrimitiveKind::MonochromeSprites, 0, 6, {}},
                                  {PrimitiveKind::Quads, 0, 1, {}},
                                  {PrimitiveKind::MonochromeSprites, 6, 7, {}}}));
}

// A path of one triangle over the whole surface's mask, its record's bounds as given.
void insert_triangle(scene::Scene& s, B bounds, const std::vector<Point<float>>& corners) {
    scene::Path p;
    // The bounds are handed in apart from the corners, so a test can make the two disagree and see
    // which of them counts.
    p.bounds = bounds;
    p.content_mask = {{0, 0}, {400, 300}};
    std::vector<scene::PathVertex> vertices;
    for (const Point<float>& corner : corners) vertices.push_back({corner, {0, 1}, {}});
    s.insert(p, vertices);
}

// A list of rows as a frame paints it: a backdrop, each row's box and glyph, and a
// highlight under the glyph of the row the pointer is over (none: no highlight).
scene::Scene list_frame(std::optional<int> highlighted, float shadow_blur = 0) {
    const B all{{0, 0}, {400, 300}};
    scene::Scene s;
    s.clear({400, 300});
    scene::Quad backdrop;
    backdrop.bounds = all;
    backdrop.content_mask = all;
    s.insert(backdrop);
    // The shadow stands at x 300, clear of the rows, so its changes do not mix with theirs.
    if (shadow_blur > 0) {
        scene::Shadow shadow;
        shadow.bounds = {{300, 200}, {40, 40}};
        shadow.blur_radius = shadow_blur;
        shadow.content_mask = all;
        s.insert(shadow);
    }
    for (int row = 0; row < 5; ++row) {
        const float y = 20.0f + 30.0f * static_cast<float>(row);
        // Inserted before the row's glyph, so that the glyph comes out above it: the glyph has
        // order 3 in this row and 2 in the others, right above the backdrop.
        if (highlighted == row) {
            scene::Quad highlight;
            highlight.bounds = {{10, y}, {200, 24}};
            highlight.content_mask = all;
            highlight.background = scene::Background::solid_color({0.5f, 0.5f, 0.5f, 1});
            s.insert(highlight);
        }
        scene::MonochromeSprite glyph;
        glyph.bounds = {{20, y + 6}, {8, 12}};
        glyph.content_mask = all;
        // Gives each glyph a mark by which a test can tell the rows apart.
        glyph.tile.tile_id = static_cast<std::uint32_t>(row);
        s.insert(glyph);
    }
    s.finish();
    return s;
}

TEST(Scene, TheChangedAreaIsWhereTwoFramesPaintDifferently) {
    // Row 1 starts at y 20 + 30 = 50 and its highlight is 200 by 24 from x 10. One pixel on each
    // side makes that 9, 49 and 202 by 26. Row 3 is 60 px lower.
    const B row1{{9, 49}, {202, 26}}, row3{{9, 109}, {202, 26}};
    struct Case {
        const char* what;
        scene::Scene before, after;
        std::optional<B> want;
    } cases[] = {
        {"the same frame again", list_frame(1), list_frame(1), std::nullopt},
        // The glyphs above the new highlight take a higher order, yet paint as before.
        {"a highlight coming", list_frame(std::nullopt), list_frame(1), row1},
        {"a highlight going", list_frame(3), list_frame(std::nullopt), row3},
        {"a highlight moving: both rows and what lies between", list_frame(1), list_frame(3), B{{9, 49}, {202, 86}}},
        {"a shadow's blur reaches three radii past it", list_frame(1, 2), list_frame(1, 3), B{{290, 190}, {60, 60}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene::changed_area(c.before.fingerprints(), c.after.fingerprints()), c.want) << c.what;

    // Paths differ by their vertices, not only by their records.
    auto with_path = [](float tip_x) {
        scene::Scene s;
        s.clear({400, 300});
        // The record's bounds stay the same whatever the tip is, so only the vertices can give the
        // change away.
        insert_triangle(s, {{10, 10}, {40, 40}}, {{10, 10}, {tip_x, 10}, {10, 50}});
        s.finish();
        return s;
    };
    EXPECT_EQ(scene::changed_area(with_path(50).fingerprints(), with_path(50).fingerprints()), std::nullopt);
    // The area reported is the whole record's bounds with one pixel around them, not just the part
    // where the tip moved.
    EXPECT_EQ(scene::changed_area(with_path(50).fingerprints(), with_path(40).fingerprints()), (B{{9, 9}, {42, 42}}));
}

TEST(Scene, ACutHoldsWhatMeetsTheAreaInItsOrderAndBatches) {
    // With a blur of 4 the shadow reaches 12 px past its box, from 288 to 352 across and 188 to
    // 252 down, well away from row 1.
    const scene::Scene full = list_frame(1, 4);
    // The area of row 1, which the backdrop and the highlight under its glyph meet too.
    const scene::Scene cut = full.cut_to({{10, 50}, {200, 24}});
    // Quads are kept in their old order, the backdrop first, since it covers the whole surface and
    // so meets this area too.
    ASSERT_EQ(cut.quads().size(), 2u);
    EXPECT_EQ(cut.quads()[0].bounds, full.quads()[0].bounds);
    EXPECT_EQ(cut.quads()[1].bounds, (B{{10, 50}, {200, 24}}));
    ASSERT_EQ(cut.monochrome_sprites().size(), 1u);
    EXPECT_EQ(cut.monochrome_sprites()[0].tile.tile_id, 1u);
    EXPECT_EQ(cut.monochrome_sprites()[0].order, 3u) << "over the backdrop and the highlight, as in the frame";
    EXPECT_TRUE(cut.shadows().empty());
    EXPECT_EQ(std::vector<Batch>(cut.batches().begin(), cut.batches().end()),
              (std::vector<Batch>{{PrimitiveKind::Quads, 0, 2, {}}, {PrimitiveKind::MonochromeSprites, 0, 1, {}}}));

    // A shadow's blur and a pixel of antialiasing around a record count as meeting.
    EXPECT_EQ(full.cut_to({{350, 250}, {10, 10}}).shadows().size(), 1u);
    // The highlight ends at x 210 and this area begins at 210.5, less than a pixel away, so it is
    // kept along with the backdrop.
    EXPECT_EQ(full.cut_to({{210.5f, 60}, {5, 5}}).quads().size(), 2u) << "the highlight's edge pixel";

    scene::Scene drawn;
    drawn.clear({400, 300});
    const std::vector<Point<float>> corners = {{100, 100}, {140, 100}, {100, 140}};
    insert_triangle(drawn, {{100, 100}, {40, 40}}, corners);
    // This triangle has the same corners as the first but bounds far from the area. It must fall
    // out of the cut, which shows that the bounds decide.
    insert_triangle(drawn, {{10, 10}, {40, 40}}, corners);
    drawn.finish();
    const scene::Scene one = drawn.cut_to({{90, 90}, {20, 20}});
    ASSERT_EQ(one.paths().size(), 1u);
    // A path points into the shared array of vertices, so the cut must carry its vertices along
    // and have the index fit its own array.
    EXPECT_EQ(one.paths()[0].first_vertex, 0u);
    EXPECT_EQ(one.path_vertices(one.paths()[0])[1].xy_position, (Point<float>{140, 100}));
}

// A frame for `scene` of `count` sprites, every other one on a stack of quads, so that
// they reach `finish` out of draw order and go through the sorting scratch.
void fill_frame(scene::Scene& scene, std::size_t count) {
    scene.clear({2000, 1000});
    for (int i = 0; i < 4; ++i) {
        scene::Quad q;
        q.bounds = {{0, 0}, {40, 40}};
        q.content_mask = {{0, 0}, {2000, 1000}};
        scene.insert(q);
    }
    for (std::size_t i = 0; i < count; ++i) {
        scene::MonochromeSprite sprite;
        const float x = static_cast<float>(i % 1000), y = static_cast<float>(i / 1000);
        // Even sprites are squeezed onto the 40 px stack and pile up above its four quads. Odd
        // ones stand beside it, apart from each other, at order 1. With 0 at order 5 and 1 at
        // order 1, they arrive unsorted from the very start.
        sprite.bounds = i % 2 == 0 ? B{{x / 50, y}, {1, 1}} : B{{50 + 1.9f * x, 50 + 9 * y}, {1.5f, 8}};
        sprite.content_mask = {{0, 0}, {2000, 1000}};
        // A number for each sprite, so that a mix-up of two records would show in their
        // fingerprints.
        sprite.tile.tile_id = static_cast<std::uint32_t>(i);
        scene.insert(sprite);
    }
    scene.finish();
}

// A copy, because the scene's own list changes with the next frame drawn into it.
std::vector<scene::Fingerprint> prints_of(const scene::Scene& scene) {
    return {scene.fingerprints().begin(), scene.fingerprints().end()};
}

TEST(Scene, ALargeFrameLeavesItsRoomOnlyUntilARunOfSmallFramesAndComesOutTheSameAgain) {
    constexpr std::size_t large = 8000, small = 30;
    scene::Scene reference;
    fill_frame(reference, large);
    const std::vector<scene::Fingerprint> large_prints = prints_of(reference);
    const std::vector<Batch> large_batches(reference.batches().begin(), reference.batches().end());
    scene::Scene fresh;
    fill_frame(fresh, small);
    // The measure for all the limits below: what a scene reserves that has held nothing but a
    // small frame.
    const std::size_t small_need = fresh.reserved_bytes();

    // The two scenes of a window's frames take turns, as they do there.
    scene::Scene scenes[2];
    std::size_t frame = 0;
    // Each call moves on to the other scene, so two calls are needed before both have seen a frame
    // of a given size.
    auto draw = [&](std::size_t count) { fill_frame(scenes[frame++ % 2], count); };
    draw(large);
    draw(large);
    const std::size_t large_room = scenes[0].reserved_bytes() + scenes[1].reserved_bytes();
    // A lower limit, to be sure that the large frames really took room; without it the later
    // checks could pass with nothing to give back.
    ASSERT_GT(large_room, 2 * large * sizeof(scene::MonochromeSprite));
    // The sorting scratch is asked for without naming a scene, so it is measured apart from what
    // the two scenes reserve.
    ASSERT_GT(scene::Scene::sort_buffer_bytes(), large * sizeof(scene::MonochromeSprite));
    // A renderer's copy of the frame holds its records alone, not the cells that placed them.
    const scene::Scene copy = scenes[0];
    EXPECT_TRUE(prints_of(copy) == prints_of(scenes[0]));
    // Only quads and sprites were drawn, so their arrays, the batches and the fingerprints make up
    // the whole copy, with no spare capacity.
    EXPECT_EQ(copy.reserved_bytes(), copy.quads().size_bytes() + copy.monochrome_sprites().size_bytes() +
                                         copy.batches().size_bytes() + copy.fingerprints().size_bytes());

    // Frames a little smaller, as scrolling draws, keep the room they have.
    for (std::size_t i = 0; i < 40; ++i) draw(large - 40 * (i % 3));
    // The frames in between had 8000, 7960 or 7920 sprites. The total must be exactly as before,
    // so the scenes neither shrank nor allocated anew.
    EXPECT_EQ(scenes[0].reserved_bytes() + scenes[1].reserved_bytes(), large_room);

    // A few small frames are not yet a run; a run of them gives the room back.
    for (int i = 0; i < 4; ++i) draw(small);
    // Four frames are two for each scene, too few to count as a run.
    EXPECT_EQ(scenes[0].reserved_bytes() + scenes[1].reserved_bytes(), large_room);
    for (int i = 0; i < 20; ++i) draw(small);
    for (const scene::Scene& scene : scenes) {
        // Some room above the need is allowed, 180,224 bytes in all. That is still less than a
        // large frame takes: eight floats of bounds and mask for each of 8000 sprites are 256,000
        // bytes.
        EXPECT_LE(scene.reserved_bytes(), small_need + 11 * 16 * 1024) << "frame " << frame;
        EXPECT_TRUE(prints_of(scene) == prints_of(fresh));
    }
    EXPECT_LE(scene::Scene::sort_buffer_bytes(), 8 * 16 * 1024 + 4 * small * sizeof(scene::MonochromeSprite));

    // A copy of a small frame into one of a large frame keeps only what it needs.
    scene::Scene renderers_copy;
    fill_frame(renderers_copy, large);
    // The target has just held a large frame. Plain vector assignment would keep that capacity, so
    // the copy has to let go of it itself.
    renderers_copy = scenes[0];
    EXPECT_TRUE(prints_of(renderers_copy) == prints_of(scenes[0]));
    EXPECT_LE(renderers_copy.reserved_bytes(), small_need);

    // At rest, only the primitives held stay.
    for (scene::Scene& scene : scenes) {
        // Saved first, because giving up spare room must leave the contents as they are.
        const std::vector<scene::Fingerprint> before = prints_of(scene);
        scene.release_spare_room();
        EXPECT_EQ(prints_of(scene), before);
        EXPECT_LE(scene.reserved_bytes(), small_need);
    }
    scene::Scene::release_sort_buffers();
    EXPECT_EQ(scene::Scene::sort_buffer_bytes(), 0u);

    // The large frame again, in both scenes: the same records, in the same batches.
    for (int i = 0; i < 2; ++i) {
        draw(large);
        // draw has already moved the counter on, so the scene just filled is the one before it.
        const scene::Scene& scene = scenes[(frame - 1) % 2];
        EXPECT_TRUE(prints_of(scene) == large_prints);
        EXPECT_EQ(std::vector<Batch>(scene.batches().begin(), scene.batches().end()), large_batches);
        expect_batches_cover(scene);
    }
}

TEST(PathBuilder, FillsAndStrokesWithinTheTolerance) {
    PathBuilder square;
    square.move_to({0, 0}).line_to({10, 0}).line_to({10, 10}).line_to({0, 10}).close();
    const Triangles fill = square.fill();
    // Two triangles of three points each, which is the least that covers a square.
    EXPECT_EQ(fill.points.size(), 6u);
    EXPECT_EQ(fill.bounds(), (B{{0, 0}, {10, 10}}));

    // A concave outline: an L shape of area 3 made of three unit squares.
    PathBuilder l_shape;
    // Triangles that ran across the notch would give more than 3: the outline's convex hull, for
    // instance, has an area of 3.5.
    l_shape.move_to({0, 0}).line_to({2, 0}).line_to({2, 1}).line_to({1, 1}).line_to({1, 2}).line_to({0, 2}).close();
    const Triangles l = l_shape.fill();
    float area = 0;
    for (std::size_t i = 0; i + 2 < l.points.size(); i += 3) {
        const auto a = l.points[i], b = l.points[i + 1], c = l.points[i + 2];
        // Half the cross product of two edges is the triangle's area. The absolute value makes the
        // sum hold whichever way round the corners run.
        area += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    EXPECT_NEAR(area, 3, 1e-4);

    PathBuilder circle;
    circle.circle({50, 50}, 20);
    // Checks only that the points of the flattened curve lie on the circle, to within a tenth of a
    // pixel.
    for (const auto& line : circle.flatten())
        for (auto p : line.points) EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 20, 0.1);
    // A stroke of 4 reaches 2 to either side of the radius 20, so the ring runs from 50 - 22 = 28
    // and is 44 wide.
    const Triangles ring = circle.stroke(4);
    EXPECT_FALSE(ring.empty());
    const B rb = ring.bounds();
    EXPECT_NEAR(rb.origin.x, 28, 0.2);
    EXPECT_NEAR(rb.size.width, 44, 0.4);
}

// Painting

TEST(Paint, RecordsAtScaleTwoCarryDeviceBoundsClipMasksAndHslaColours) {
    const Rgba red = rgb8(0xff0000), top = rgb8(0x336699), bottom = rgb8(0xffffff), green = rgb8(0x00ff00);
    const Rgba shade_near = rgba8(0x00000040), shade_far = rgba8(0x00000020), blue = rgb8(0x0000ff);
    Harness h(
        [&](Window&, Ctx<View>&) -> Element {
            return Box()
                .id("root")
                .size_full()
                .child(Box()
                           .id("card")
                           .absolute()
                           .left(px(10))
                           .top(px(20))
                           .w(px(100))
                           .h(px(50))
                           .rounded(8)
                           .border(2)
                           .border_color(red)
                           .border_dashed()
                           .shadow({{shade_near, {0, 2}, 4, 0}, {shade_far, {0, 8}, 16, 1}})
                           .bg(LinearGradient{180, top, 0, bottom, 1})
                           .overflow_hidden()
                           .child(Box().id("inner").absolute().left(px(80)).top(px(30)).w(px(40)).h(px(40)).bg(green)))
                .child(Canvas([blue](B b, PaintCx& cx) {
                           PathBuilder p;
                           p.move_to(b.origin).line_to({b.right(), b.top()}).line_to({b.left(), b.bottom()}).close();
                           cx.paint_path(p.fill(), blue);
                       })
                           .id("canvas")
                           .absolute()
                           .left(px(200))
                           .top(px(10))
                           .w(px(20))
                           .h(px(20)));
        },
        {400, 300}, 2);

    // The found element keeps its bounds in logical pixels, while the records painted for it are
    // in device pixels, twice as large here.
    const FoundElement* card = h.frame().find("card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->bounds, (B{{10, 20}, {100, 50}}));  // logical
    ASSERT_EQ(card->quads.size(), 1u);
    const scene::Quad& q = card->quads[0];
    expect_bounds(q.bounds, {{20, 40}, {200, 100}});
    // Nothing clips the card itself, so its mask is the whole surface: 400 by 300 at scale 2.
    expect_bounds(q.content_mask, {{0, 0}, {800, 600}});
    // Radii and border widths are scaled like the bounds: 8 becomes 16 and 2 becomes 4.
    EXPECT_EQ(q.corner_radii, scene::Corners::all(16));
    EXPECT_EQ(q.border_widths, scene::Edges::all(4));
    EXPECT_EQ(q.border_style, scene::BorderStyle::Dashed);
    expect_hsla(q.border_color, red);
    EXPECT_EQ(q.background.tag, scene::BackgroundTag::LinearGradient);
    EXPECT_EQ(q.background.gradient_angle_or_pattern_height, 180);
    expect_hsla(q.background.colors[0].color, top);
    expect_hsla(q.background.colors[1].color, bottom);
    EXPECT_EQ(q.background.colors[1].percentage, 1);

    ASSERT_EQ(card->shadows.size(), 2u);
    // The offset of 2 is scaled as well: 40 + 4 = 44.
    expect_bounds(card->shadows[0].bounds, {{20, 44}, {200, 100}});
    EXPECT_EQ(card->shadows[0].blur_radius, 8);
    EXPECT_EQ(card->shadows[0].corner_radii, scene::Corners::all(16));
    expect_hsla(card->shadows[0].color, shade_near);
    // A spread of 1 is 2 device pixels on each side, so x is 20 - 2 and the width 200 + 4, while y
    // is 40 + 16 - 2 = 54. The corner radius grows by the same 2, from 16 to 18.
    expect_bounds(card->shadows[1].bounds, {{18, 54}, {204, 104}});  // spread 1, offset 8
    EXPECT_EQ(card->shadows[1].blur_radius, 32);
    EXPECT_EQ(card->shadows[1].corner_radii, scene::Corners::all(18));
    // The shadows are painted under the box.
    EXPECT_LT(card->shadows[1].order, q.order);

    const FoundElement* inner = h.frame().find("inner");
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->quads.size(), 1u);
    // Placed inside the card's border, against its padding box.
    expect_bounds(inner->quads[0].bounds, {{184, 104}, {80, 80}});
    // The mask is the card's box, and the child reaches past it on both axes: its right edge is at
    // 264, the card's at 220.
    expect_bounds(inner->quads[0].content_mask, {{20, 40}, {200, 100}});  // the card clips it
    expect_hsla(inner->quads[0].background.solid, green);
    EXPECT_GT(inner->quads[0].order, q.order);

    const FoundElement* canvas = h.frame().find("canvas");
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->paths.size(), 1u);
    const scene::Path& path = canvas->paths[0];
    // The path is built from the bounds the canvas is given, and still comes out in device pixels:
    // 200, 10 becomes 400, 20.
    expect_bounds(path.bounds, {{400, 20}, {40, 40}});
    expect_hsla(path.color.solid, blue);
    const scene::Scene& s = h.frame().scene();
    ASSERT_EQ(s.paths().size(), 1u);
    const auto vertices = s.path_vertices(s.paths()[0]);
    ASSERT_EQ(vertices.size(), 3u);
    for (const auto& v : vertices) {
        EXPECT_TRUE(v.xy_position.x == 400 || v.xy_position.x == 440);
        EXPECT_TRUE(v.xy_position.y == 20 || v.xy_position.y == 60);
        EXPECT_EQ(v.st_position, (Point<float>{0, 1}));
    }

    // Each shadow is drawn in eight bands around the opaque card that casts it: inside the
    // pixel its edge smooths, but for its rounded corners, the card hides them (a cross of
    // two arms). The bands reach as far as the faint shadow still shows, less than the three
    // blur radii of its whole blur, and together with the cross they fill all of that.
    EXPECT_EQ(s.shadows().size(), 16u);
    // The card covers 20 to 220 by 40 to 140 with corners of 16. The wide arm starts 2 px in from
    // the sides and 16 + 2 from the top, at 22, 58; the tall arm has the two the other way round,
    // at 38, 42.
    const scene::Bounds wide{{22, 58}, {196, 64}}, tall{{38, 42}, {164, 96}};
    for (std::size_t k = 0; k < 2; ++k) {
        const scene::Shadow& whole = card->shadows[k];
        const float reach = scene::drop_shadow_reach(whole.blur_radius, whole.color.a);
        EXPECT_LT(reach, 2.9f * whole.blur_radius) << "shadow " << k;
        // What one shadow may touch: its own box grown by the reach on each side, then cut by its
        // mask at the surface's edge.
        const scene::Bounds area = scene::Bounds{
            {whole.bounds.left() - reach, whole.bounds.top() - reach},
            {whole.bounds.size.width + 2 * reach,
             whole.bounds.size.height +
                 2 * reach}}.intersect(whole.content_mask);
        float drawn = 0;
        for (const scene::Shadow& band : s.shadows()) {
            // Both shadows' bands stand in one list. The blur radius, 8 or 32, is what tells whose
            // band it is.
            if (band.blur_radius != whole.blur_radius) continue;
            EXPECT_TRUE(band.content_mask.intersect(wide).size.is_empty());
            EXPECT_TRUE(band.content_mask.intersect(tall).size.is_empty());
            // Says that the band's mask lies inside the area, since cutting it there changes
            // nothing.
            EXPECT_EQ(band.content_mask.intersect(area), band.content_mask) << "shadow " << k;
            drawn += band.content_mask.size.width * band.content_mask.size.height;
        }
        const auto size = [](const scene::Bounds& b) { return b.size.width * b.size.height; };
        // The two arms share a middle that the sum counts twice, so it is taken off once. With
        // each band inside the area and clear of the cross, a sum that comes out too small means a
        // gap and one too large means an overlap.
        EXPECT_FLOAT_EQ(drawn + size(wide) + size(tall) - size(wide.intersect(tall)), size(area)) << "shadow " << k;
    }
    // The card and the green child; shadows and paths are not quads.
    EXPECT_EQ(s.quads().size(), 2u);
    expect_batches_cover(s);
    // What the renderer got is the frame's scene.
    const auto& renderer = static_cast<NullRenderer&>(h.window->renderer());
    EXPECT_EQ(renderer.last_scene().quads().size(), 2u);
    EXPECT_EQ(renderer.size(), (Size<float>{800, 600}));
}

// Only an opaque box hides its shadow: one whose fill or opacity lets it through keeps the
// shadow whole.
TEST(Paint, ShadowsStayWholeUnderBoxesThatDoNotHideThem) {
    const BoxShadow shade{rgba8(0x00000040), {0, 2}, 4, 0};
    // The cards stand 90 px apart and are 60 wide, so each one meets only its own shadow.
    auto card = [&](float left, std::optional<Rgba> fill, float opacity) {
        Box box;
        box.absolute().left(px(left)).top(px(20)).w(px(60)).h(px(40)).shadow({shade}).opacity(opacity);
        if (fill) box.bg(*fill);
        return box;
    };
    Harness h([&](Window&, Ctx<View>&) -> Element {
        return Box()
            .size_full()
            .child(card(10, rgb8(0xffffff), 1))
            .child(card(100, rgba8(0xffffff80), 1))
            .child(card(190, rgb8(0xffffff), 0.5f))
            .child(card(280, std::nullopt, 1));
    });
    // The first card is opaque and has square corners, so what it hides is a plain rectangle and
    // four bands go around it. The half clear fill, the half opacity and the missing fill each
    // leave one whole shadow.
    EXPECT_EQ(h.frame().scene().shadows().size(), 4u + 1 + 1 + 1);
}

// A large rounded card of one colour reaches the scene as its rim and a plain inside; a
// small chip, or a card with a gradient, stays whole. The found element keeps the card whole.
TEST(Paint, ALargeRoundedBoxOfOneColourIsItsRimAndAPlainInside) {
    Harness h([&](Window&, Ctx<View>&) -> Element {
        return Box()
            .size_full()
            .child(Box()
                       .id("card")
                       .absolute()
                       .left(px(10))
                       .top(px(10))
                       .w(px(120))
                       .h(px(80))
                       .rounded(12)
                       .border(1)
                       .border_color(rgb8(0x808080))
                       .bg(rgb8(0xffffff)))
            .child(Box().absolute().left(px(150)).top(px(10)).w(px(40)).h(px(20)).rounded(6).bg(rgb8(0xffffff)))
            .child(Box().absolute().left(px(200)).top(px(10)).w(px(120)).h(px(80)).rounded(12).bg(
                LinearGradient{180, rgb8(0xffffff), 0, rgb8(0x000000), 1}));
    });
    const scene::Scene& s = h.frame().scene();
    // Four pieces of rim and one inside for the card, then the chip and the gradient card with one
    // quad each.
    EXPECT_EQ(s.quads().size(), 4u + 1 + 1 + 1);
    int plain_inside = 0;
    // Adds up booleans, so the sum is the number of quads that match in all three ways: place,
    // square corners and no border.
    for (const scene::Quad& q : s.quads())
        plain_inside +=
            q.bounds == scene::Bounds{{23, 23}, {94, 54}} && q.corner_radii.top_left == 0 && q.border_widths.top == 0;
    // 10 + 12 + 1 = 23 is where the inside begins, and 120 - 26 = 94 by 80 - 26 = 54 is its size.
    EXPECT_EQ(plain_inside, 1) << "inside the 12 px corners and a pixel";
    const FoundElement* card = h.frame().find("card");
    ASSERT_TRUE(card);
    ASSERT_EQ(card->quads.size(), 1u);
    // Splitting the quad is a matter for the scene only; whoever looks up the element still finds
    // the box as it was given.
    EXPECT_EQ(card->quads[0].bounds, (scene::Bounds{{10, 10}, {120, 80}}));
    expect_batches_cover(s);
}

TEST(Paint, AQuadThenAPathThenAQuadAboveGiveThreeBatches) {
    Harness h([](Window&, Ctx<View>&) -> Element {
        return Box()
            .size_full()
            .bg(rgb8(0x202020))
            .child(Canvas([](B b, PaintCx& cx) {
                       PathBuilder p;
                       // The circle's bounds run from 10 to 30 both ways. The red box covers 10 to
                       // 20 and so must be drawn after it.
                       p.circle({b.left() + 20, b.top() + 20}, 10);
                       cx.paint_path(p.fill(), rgb8(0xffffff));
                   })
                       .w(px(40))
                       .h(px(40)))
            .child(Box().absolute().left(px(10)).top(px(10)).w(px(10)).h(px(10)).bg(rgb8(0xff0000)));
    });
    const auto batches = h.frame().scene().batches();
    // The background and the red box are both quads, yet the circle between them keeps them in
    // separate batches.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].kind, PrimitiveKind::Quads);
    EXPECT_EQ(batches[1].kind, PrimitiveKind::Paths);
    EXPECT_EQ(batches[2].kind, PrimitiveKind::Quads);
    expect_batches_cover(h.frame().scene());
}

// A custom element that lays out a card of its own below an anchor found earlier in the
// same frame.
class AnchoredCard : public CustomElement {
public:
    void prepaint(B, PrepaintCx& cx) override {
        const auto anchor = cx.bounds_of("anchor");
        // Bounds are known only for elements already placed in this frame, so the anchor has to
        // come before this element in the tree.
        if (!anchor) return;
        // Built afresh at each prepaint and kept in the member, because paint needs the very tree
        // that was laid out here.
        card_ = Box().id("card").p(px(2)).child(Box().id("card-body").w(px(30)).h(px(10)));
        // The card's corner goes to the anchor's lower left, and 200 by 200 is the room it may
        // use.
        cx.layout_and_prepaint(card_, {anchor->left(), anchor->bottom()}, {200, 200});
    }
    void paint(B, PaintCx& cx) override { cx.paint(card_); }

private:
    Element card_;
};

TEST(Layout, ACustomElementLaysOutAChildTreeAgainstBoundsRecordedThisFrame) {
    Harness h([](Window&, Ctx<View>&) -> Element {
        return Box()
            .size_full()
            .flex_col()
            .items_start()
            .child(Box().id("anchor").ml(px(5)).mt(rem(1)).w(px(40)).h(px(20)))
            .child(Element(std::make_unique<AnchoredCard>()));
    });
    ASSERT_NE(h.frame().find("card"), nullptr);
    // The margins put the anchor at 5, 16 with 1 rem as 16 px, so its lower edge is at 36. The
    // card is its body of 30 by 10 plus 2 px of padding on each side.
    EXPECT_EQ(h.frame().find("card")->bounds, (B{{5, 36}, {34, 14}}));
    EXPECT_EQ(h.frame().find("card-body")->bounds, (B{{7, 38}, {30, 10}}));
}

TEST(Layout, ABoundsProbeReportsItsParentsWholeBoxWhereverThatIsPositioned) {
    // A parent with padding and a border, static or relative, below a positioned
    // ancestor that is larger: the probe covers the parent itself, border included.
    for (const bool relative : {false, true}) {
        // Filled by the probe while the frame is drawn. It is empty if the probe did not report at
        // all, which the first check below catches.
        std::optional<B> seen;
        Harness h([&](Window&, Ctx<View>&) -> Element {
            Box parent;
            parent.id("parent").ml(px(30)).mt(px(20)).w(px(120)).h(px(60)).p(px(8)).border(3).child(
                bounds_probe([&](B bounds, App&) { seen = bounds; }));
            // Absolute children are placed against the nearest positioned ancestor. Without this
            // that is the outer box, larger than the parent, so the static case is the harder of
            // the two.
            if (relative) parent.relative();
            return Box().size_full().relative().p(px(10)).flex_col().items_start().child(std::move(parent));
        });
        ASSERT_TRUE(seen) << relative;
        // 10 of padding plus the margins of 30 and 20. The size is the full 120 by 60, not what
        // padding and border leave inside.
        EXPECT_EQ(*seen, (B{{40, 30}, {120, 60}})) << relative;
        EXPECT_EQ(*seen, h.frame().find("parent")->bounds) << relative;
    }
}

// Dispatch

TEST(Dispatch, CaptureRunsRootToTargetThenBubbleTargetToRootUntilStopped) {
    std::vector<std::string> log;
    std::string stop_at;
    auto logger = [&](std::string name) {
        // One listener serves both phases and reads from the context which of them it is in.
        return [&, name](const MouseDownEvent&, EventCx& cx) {
            const std::string entry = name + (cx.phase() == DispatchPhase::Capture ? "-capture" : "-bubble");
            log.push_back(entry);
            // The entry is logged before the stop, so the listener that stops the event is the
            // last one in the log.
            if (entry == stop_at) cx.stop_propagation();
        };
    };
    Harness h([&](Window&, Ctx<View>&) -> Element {
        auto level = [&](const char* name) {
            Box b;
            b.id(name)
                .p(px(10))
                .capture_mouse_down(MouseButton::Left, logger(name))
                .on_mouse_down(MouseButton::Left, logger(name));
            return b;
        };
        return level("root").size_full().child(level("mid").child(level("leaf").w(px(20)).h(px(20))));
    });
    const Point<float> leaf = h.center_of("leaf");
    h.down(leaf);
    EXPECT_EQ(log, (std::vector<std::string>{"root-capture", "mid-capture", "leaf-capture", "leaf-bubble", "mid-bubble",
                                             "root-bubble"}));
    log.clear();
    h.down(leaf, MouseButton::Right);  // listeners are for the left button
    EXPECT_TRUE(log.empty());

    for (const std::string stop : {"mid-capture", "mid-bubble"}) {
        SCOPED_TRACE(stop);
        log.clear();
        stop_at = stop;
        h.down(leaf);
        // With mid-capture the leaf hears nothing and no bubble phase follows; with mid-bubble
        // only the root's last turn is lost.
        EXPECT_EQ(log.back(), stop);
    }
    log.clear();
    stop_at = "";
    // The leaf reaches 10 px from the middle and the padding 10 more, so 14 px down is inside mid
    // and outside the leaf.
    h.down(h.center_of("mid") + Point<float>{0, 14});  // in mid, below the leaf
    EXPECT_EQ(log, (std::vector<std::string>{"root-capture", "mid-capture", "mid-bubble", "root-bubble"}));
}

TEST(Dispatch, BlockingHitboxesClicksOutsidePressesAndHover) {
    std::vector<std::string> log;
    bool overlay = false;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        auto button = [&](const char* name) {
            Box b;
            b.id(name)
                .w(px(50))
                .h(px(50))
                .on_click([&, name](const ClickEvent& e, EventCx&) {
                    log.push_back(std::string(name) + "-click-" + std::to_string(e.click_count));
                })
                .on_hover(
                    [&, name](bool on, EventCx&) { log.push_back(std::string(name) + (on ? "-enter" : "-leave")); })
                .on_scroll_wheel(
                    [&, name](const ScrollWheelEvent&, EventCx&) { log.push_back(std::string(name) + "-wheel"); })
                .on_mouse_down_outside(
                    [&, name](const MouseDownEvent&, EventCx&) { log.push_back(std::string(name) + "-outside"); });
            return b;
        };
        // The buttons lie at x 0 to 50 and 60 to 110, so the point 300, 200 used below is over
        // neither of them.
        Box root;
        root.size_full().flex_row().gap(px(10)).child(button("a")).child(button("b"));
        if (overlay) root.child(Box().id("dim").absolute().inset(px(0)).occlude());
        return root;
    });
    // Read once and used to the end: the overlay is placed absolutely and does not move the
    // buttons.
    const Point<float> a = h.center_of("a"), b = h.center_of("b");

    // Hover fires once per crossing.
    h.move(a);
    h.move(a + Point<float>{1, 1});
    h.move(b);
    h.move(b + Point<float>{1, 0});
    // Leaving for empty space must report the leave without any enter to go with it.
    h.move({300, 200});
    h.move({301, 200});
    EXPECT_EQ(log, (std::vector<std::string>{"a-enter", "a-leave", "b-enter", "b-leave"}));

    // Click needs press and release on the same element; presses elsewhere reach the
    // outside listeners of the others.
    log.clear();
    h.down(a);
    h.up(b);
    // The release over b also moves the hover from a to b, but neither button gets a click: a saw
    // only the press and b only the release.
    EXPECT_EQ(log, (std::vector<std::string>{"a-enter", "b-outside", "a-leave", "b-enter"}));
    log.clear();
    h.down(b);
    // The press before it carries a count of 1 and this release a 2, so the click that reports 2
    // has its count from the release.
    h.send(MouseUpEvent{MouseButton::Left, b, {}, 2});
    EXPECT_EQ(log, (std::vector<std::string>{"a-outside", "b-click-2"}));

    // Behind a blocking hitbox nothing is hovered, clicked or scrolled; the element under
    // the resting pointer leaves as soon as the blocking hitbox is drawn over it.
    log.clear();
    overlay = true;
    // The pointer does not move here. Drawing the frame is enough to find out that b is covered
    // now.
    h.redraw();
    EXPECT_EQ(log, (std::vector<std::string>{"b-leave"}));
    log.clear();
    h.move(a);
    h.click(a);
    h.send(ScrollWheelEvent{{ScrollDelta::Unit::Lines, {0, 1}}, a, {}, TouchPhase::None});
    // To a, even a press right above it is an outside press, because the overlay is what gets hit.
    EXPECT_EQ(log, (std::vector<std::string>{"a-outside", "b-outside"}));
}

TEST(Dispatch, AHitboxBlockingAllButTheWheelStopsPressesOnTheWayDownAndLetsTheWheelOn) {
    std::vector<std::string> log;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Box a;
        a.id("a")
            .w(px(50))
            .h(px(50))
            .capture_mouse_down(MouseButton::Left,
                                [&](const MouseDownEvent&, EventCx&) { log.push_back("a-capture-down"); })
            .on_mouse_up(MouseButton::Left, [&](const MouseUpEvent&, EventCx&) { log.push_back("a-up"); })
            .on_mouse_move([&](const MouseMoveEvent&, EventCx&) { log.push_back("a-move"); })
            .on_click([&](const ClickEvent&, EventCx&) { log.push_back("a-click"); })
            .on_hover([&](bool on, EventCx&) { log.push_back(on ? "a-enter" : "a-leave"); })
            .on_scroll_wheel([&](const ScrollWheelEvent&, EventCx&) { log.push_back("a-wheel"); });
        Box root;
        root.size_full()
            .capture_mouse_down(MouseButton::Left,
                                [&](const MouseDownEvent&, EventCx&) { log.push_back("root-capture-down"); })
            .on_scroll_wheel([&](const ScrollWheelEvent&, EventCx&) { log.push_back("root-wheel"); })
            .child(std::move(a))
            .child(Box().id("dim").absolute().inset(px(0)).occlude_all_but_wheel());
        return root;
    });
    const Point<float> a = h.center_of("a");
    h.move(a);
    h.click(a);
    // The capture listener of the root is silent too: the covering box is its child, but with
    // pointer events stopped there the press does not start its way at all.
    EXPECT_EQ(log, std::vector<std::string>{}) << "no press, release, move, click or hover passes";
    h.send(ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {0, 4}}, a, {}, TouchPhase::Moved});
    EXPECT_EQ(log, (std::vector<std::string>{"a-wheel", "root-wheel"}));
    EXPECT_EQ(h.frame().hit_test(a).size(), 1u);
    // The second argument asks for what the wheel would reach: the cover, a and the root. Without
    // it the list ends at the cover.
    EXPECT_EQ(h.frame().hit_test(a, true).size(), 3u);
}

TEST(Dispatch, WindowWideReleasesAndMovesReachAnElementWhereverThePointerIs) {
    std::vector<std::string> log;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        // Has a listener of its own and two window-wide ones, so the log shows which of them an
        // event reaches.
        Box handle;
        handle.id("handle")
            .w(px(50))
            .h(px(50))
            .on_mouse_up(MouseButton::Left, [&](const MouseUpEvent&, EventCx&) { log.push_back("up"); })
            .on_window_mouse_up(MouseButton::Left,
                                [&](const MouseUpEvent& e, EventCx& cx) {
                                    // cx.bounds() is the box of the element that listens, 50 wide,
                                    // even when the pointer is far away from it.
                                    log.push_back("window-up " + std::to_string(int(e.position.x)) + " " +
                                                  std::to_string(int(cx.bounds().size.width)));
                                })
            .on_window_mouse_move([&](const MouseMoveEvent& e, EventCx&) {
                log.push_back("window-move " + std::to_string(int(e.position.x)));
            });
        Box stopper;
        // Stops both releases and moves on their normal way through the tree, to show that the
        // window-wide listeners do not depend on that way.
        stopper.id("stopper")
            .w(px(50))
            .h(px(50))
            .on_mouse_up(MouseButton::Left, [&](const MouseUpEvent&, EventCx& cx) { cx.stop_propagation(); })
            .on_mouse_move([&](const MouseMoveEvent&, EventCx& cx) { cx.stop_propagation(); });
        Box root;
        root.size_full().flex_row().child(std::move(handle)).child(std::move(stopper));
        return root;
    });
    const Point<float> handle = h.center_of("handle"), stopper = h.center_of("stopper");
    h.down(handle);
    h.send(MouseMoveEvent{{-40, 250}, MouseButton::Left, {}});
    h.up({-40, 250});
    EXPECT_EQ(log, (std::vector<std::string>{"window-move -40", "window-up -40 50"})) << "outside the window";
    log.clear();
    h.down(handle);
    h.send(MouseMoveEvent{stopper, MouseButton::Left, {}});
    // The listener was set for the left button, so this release must leave no entry.
    h.up(stopper, MouseButton::Right);
    h.up(stopper);
    EXPECT_EQ(log, (std::vector<std::string>{"window-move 75", "window-up 75 50"}))
        << "over an element that stops it; other buttons' releases pass by";
    log.clear();
    h.click(handle);
    // The element's own release listener runs before the window-wide one, and a release over the
    // element reaches both.
    EXPECT_EQ(log, (std::vector<std::string>{"up", "window-up 25 50"}));
}

// A custom element that logs what its pointer listeners see: presses on its hitbox and
// elsewhere, and the window's moves and releases.
class PointerLogger : public CustomElement {
public:
    // The listeners are made once and handed over again at each prepaint. They hold a reference to
    // the log, which has to outlive the window.
    explicit PointerLogger(std::vector<std::string>& log)
        : press_(
              [&log](const MouseDownEvent& e, EventCx&) { log.push_back("press " + std::to_string(e.click_count)); }),
          outside_([&log](const MouseDownEvent&, EventCx&) { log.push_back("outside"); }),
          move_([&log](const MouseMoveEvent& e, EventCx& cx) {
              log.push_back("move " + std::to_string(int(e.position.x)) + " " +
                            std::to_string(int(cx.bounds().size.width)));
          }),
          up_([&log](const MouseUpEvent& e, EventCx&) { log.push_back("up " + std::to_string(int(e.position.x))); }) {
        // The element has no children to give it a size, so it sets its own; the 40 comes back in
        // the log as the width of its bounds.
        style.layout.size = {px(40), px(40)};
    }
    void prepaint(B bounds, PrepaintCx& cx) override {
        // The press listeners are tied to the hitbox, so its id must exist first. The window-wide
        // ones take plain bounds instead, as no hit is asked for.
        const HitboxId hitbox = cx.insert_hitbox(bounds);
        cx.on_mouse_down(hitbox, MouseButton::Left, press_);
        cx.on_mouse_down_outside(hitbox, outside_);
        cx.on_window_mouse_move(bounds, move_);
        cx.on_window_mouse_up(bounds, MouseButton::Left, up_);
    }
    void paint(B, PaintCx&) override {}

private:
    Listener<MouseDownEvent> press_, outside_;
    Listener<MouseMoveEvent> move_;
    Listener<MouseUpEvent> up_;
};

TEST(Dispatch, ACustomElementHearsPressesOnAndOffItsHitboxAndTheWindowsMovesAndReleases) {
    std::vector<std::string> log;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Box root;
        root.size_full()
            .flex_row()
            .child(Element(std::make_unique<PointerLogger>(log)))
            .child(Box().id("other").w(px(50)).h(px(50)).on_mouse_move(
                [](const MouseMoveEvent&, EventCx& cx) { cx.stop_propagation(); }));
        return root;
    });
    h.send(MouseDownEvent{MouseButton::Left, {20, 20}, {}, 2});
    h.send(MouseDownEvent{MouseButton::Right, {20, 20}, {}, 1});
    // The right press is no outside press either, since it did land on the hitbox.
    EXPECT_EQ(log, (std::vector<std::string>{"press 2"})) << "a press of another button on it is not its";
    log.clear();
    h.down({300, 200});
    // Any button counts for the outside listener. The neighbour box starts at x 40, so 60 is off
    // the hitbox.
    h.down({60, 20}, MouseButton::Middle);
    EXPECT_EQ(log, (std::vector<std::string>{"outside", "outside"}));
    log.clear();
    // Away from every hitbox, over one that stops the move, and past the window's edge
    // while the button is held.
    h.down({20, 20});
    h.send(MouseMoveEvent{{300, 200}, MouseButton::Left, {}});
    h.send(MouseMoveEvent{{60, 20}, MouseButton::Left, {}});
    h.send(MouseMoveEvent{{-30, 500}, MouseButton::Left, {}});
    // Only a left release is asked for, so this one goes by unheard.
    h.up({-30, 500}, MouseButton::Right);
    h.up({-30, 500});
    EXPECT_EQ(log, (std::vector<std::string>{"press 1", "move 300 40", "move 60 40", "move -30 40", "up -30"}));
}

// Focus and keys

TEST(Focus, TabCyclesTrackedHandlesInTreeOrderAndKeysTravelTheFocusPath) {
    App* app = nullptr;
    std::vector<FocusHandle> handles;
    std::vector<std::string> log;
    bool stop_enter = false;
    Harness h([&](Window&, Ctx<View>& cx) -> Element {
        app = &cx.app();
        // Made once and kept across frames: new handles at each render would cut the tie between
        // the focus and its element.
        if (handles.empty())
            for (int i = 0; i < 4; ++i) handles.push_back(cx.app().focus_handle());
        // Adds listeners for both phases, so that the log shows the way down and the way back up.
        auto keys = [&](Box& b, std::string name) {
            b.capture_key_down([&, name](const KeyDownEvent& e, EventCx&) {
                 log.push_back(name + "-capture-" + e.key);
             }).on_key_down([&, name](const KeyDownEvent& e, EventCx& ecx) {
                log.push_back(name + "-bubble-" + e.key);
                if (stop_enter && e.key == "enter") ecx.stop_propagation();
            });
        };
        auto field = [&](const char* name, const FocusHandle& handle) {
            Box b;
            b.id(name).w(px(30)).h(px(30)).track_focus(handle).on_click([&, name](const ClickEvent& e, EventCx&) {
                log.push_back(std::string(name) + (e.keyboard ? "-key-click-" : "-click-") +
                              std::to_string(e.click_count));
            });
            return b;
        };
        Box root;
        root.id("root").size_full();
        keys(root, "root");
        Box group;
        // The group is a tab stop in its own right and comes before the field it holds, so the
        // order is one, group, two, three.
        group.id("group").track_focus(handles[1]).p(px(5)).child(field("two", handles[2]));
        keys(group, "group");
        return root.child(field("one", handles[0])).child(std::move(group)).child(field("three", handles[3]));
    });
    Window& w = *h.window;
    auto focused = [&] { return w.focused_element(); };

    // Nothing has the focus yet, and Tab then starts at the first handle.
    h.key("tab");
    EXPECT_EQ(focused(), ElementId("one"));
    EXPECT_TRUE(w.is_focus_visible());
    h.key("tab");
    EXPECT_EQ(focused(), ElementId("group"));
    h.key("tab");
    EXPECT_EQ(focused(), ElementId("two"));
    // The focus is on the field inside: the group contains it but does not have it itself.
    EXPECT_TRUE(handles[1].contains_focused(w));
    EXPECT_FALSE(handles[1].is_focused(w));
    h.key("tab");
    EXPECT_EQ(focused(), ElementId("three"));
    h.key("tab");
    EXPECT_EQ(focused(), ElementId("one"));  // wraps
    // Going back from the first stop wraps round to the last.
    h.key("tab", {.shift = true});
    EXPECT_EQ(focused(), ElementId("three"));

    // Keys go root to focused element in capture and back in bubble.
    w.focus(handles[2]);
    log.clear();
    h.key("x");
    // The focused field has no key listeners of its own, so the way turns round at the group.
    EXPECT_EQ(log, (std::vector<std::string>{"root-capture-x", "group-capture-x", "group-bubble-x", "root-bubble-x"}));

    // Enter or Space that nobody stopped clicks the focused element.
    log.clear();
    h.key("enter");
    h.key("space");
    // Each key leaves four entries from the listeners and then a click, so the clicks are at 4 and
    // 9. The click comes last because a listener may still prevent it.
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[4], "two-key-click-1");
    EXPECT_EQ(log[9], "two-key-click-1");
    log.clear();
    stop_enter = true;
    h.key("enter");
    // Stopped at the group on the way up, so neither the root's bubble listener nor the click
    // follows.
    EXPECT_EQ(log, (std::vector<std::string>{"root-capture-enter", "group-capture-enter", "group-bubble-enter"}));

    // A click focuses the element under the pointer, without the keyboard look.
    h.click(h.center_of("one"));
    EXPECT_EQ(focused(), ElementId("one"));
    EXPECT_FALSE(w.is_focus_visible());
    ASSERT_NE(app, nullptr);
}

TEST(Focus, TabStopsOnceAtAHandleThatNestedElementsTrack) {
    // A field whose text tracks the field's handle again: one stop, at its first place in
    // the tree, in both directions, so Tab never sticks on the inner copy.
    std::vector<FocusHandle> handles;
    Harness h([&](Window&, Ctx<View>& cx) -> Element {
        if (handles.empty())
            for (int i = 0; i < 3; ++i) handles.push_back(cx.app().focus_handle());
        Box middle;
        middle.id("two").w(px(30)).h(px(30)).track_focus(handles[1]);
        // The same handle as on the box around it: a second place in the tree, but not a second
        // stop.
        middle.child(Box().id("two-text").size(px(10)).track_focus(handles[1]));
        Box root;
        root.id("root").size_full();
        return root.child(Box().id("one").size(px(30)).track_focus(handles[0]))
            .child(std::move(middle))
            .child(Box().id("three").size(px(30)).track_focus(handles[2]));
    });
    Window& w = *h.window;
    // The index of the handle that has the focus, or -1 for none, which turns a lost focus into a
    // readable failure.
    const auto at = [&] {
        for (std::size_t i = 0; i < handles.size(); ++i)
            if (handles[i].is_focused(w)) return static_cast<int>(i);
        return -1;
    };
    std::vector<int> forward;
    for (int i = 0; i < 4; ++i) {
        h.key("tab");
        forward.push_back(at());
    }
    // If the inner text were a stop as well, the row would read 0, 1, 1, 2.
    EXPECT_EQ(forward, (std::vector<int>{0, 1, 2, 0}));
    std::vector<int> back;
    for (int i = 0; i < 4; ++i) {
        h.key("tab", {.shift = true});
        back.push_back(at());
    }
    // The forward round ended on handle 0, so the first step back wraps to 2.
    EXPECT_EQ(back, (std::vector<int>{2, 1, 0, 2}));
}

TEST(Focus, KeysRightAfterAChangeReachWhatTheChangeDraws) {
    std::optional<FocusHandle> field;
    bool open = false;
    std::vector<std::string> log;
    Harness h([&](Window&, Ctx<View>& cx) -> Element {
        if (!field) field = cx.app().focus_handle();
        Box root;
        root.id("root").size_full().on_key_down([&](const KeyDownEvent& e, EventCx& ecx) {
            log.push_back("root-" + e.key);
            if (e.key != "f2") return;
            // The field is not in the frame that is on show when it gets the focus; the request
            // below is what brings it in.
            open = true;
            ecx.window().focus(*field);
            ecx.window().request_frame();
        });
        if (open)
            root.child(Box().id("field").w(px(30)).h(px(30)).track_focus(*field).on_key_down(
                [&](const KeyDownEvent& e, EventCx& ecx) {
                    log.push_back("field-" + e.key);
                    // Without this the key would go on up to the root and leave a second entry.
                    ecx.stop_propagation();
                }));
        return root;
    });
    // Both keys arrive before the loop draws again, as keys typed fast do.
    const auto key = [](std::string name) { return KeyDownEvent{std::move(name), {}, std::nullopt, false}; };
    // Goes round Harness::send, which would run the loop after the first key and so draw the field
    // before the second one.
    h.t.platform().input(h.handle.id(), key("f2"));
    h.t.platform().input(h.handle.id(), key("x"));
    h.t.run_until_parked();
    // The field's listener exists only once a frame with open set has been built, so that frame
    // must come between the two keys even though both were already waiting.
    EXPECT_EQ(log, (std::vector<std::string>{"root-f2", "field-x"}));
}

TEST(Focus, KeysWithTheFocusedElementNotDrawnReachTheOutermostKeyListeners) {
    // The focused element is not in the frame (a list still loading, a tab just
    // replaced): its keys go to the listeners of the window's root view, which an outer
    // frame without listeners of its own wraps.
    std::optional<FocusHandle> gone;
    std::vector<std::string> log;
    Harness h([&](Window&, Ctx<View>& cx) -> Element {
        // No element tracks this handle, so giving it the focus names something that is not in the
        // tree.
        if (!gone) gone = cx.app().focus_handle();
        Box root;
        root.id("root").size_full().on_key_down(
            [&](const KeyDownEvent& e, EventCx&) { log.push_back("root-" + e.key); });
        root.on_modifiers_changed([&](const ModifiersChangedEvent&, EventCx&) { log.push_back("root-modifiers"); });
        // A listener further in, which must stay silent: it is neither on a focus path nor the
        // outermost one.
        root.child(Box().id("list").w(px(30)).h(px(30)).on_key_down(
            [&](const KeyDownEvent& e, EventCx&) { log.push_back("list-" + e.key); }));
        return Box().id("frame").size_full().child(std::move(root));
    });
    h.window->focus(*gone);
    h.key("escape");
    // Changes of the modifier keys take the same way as key presses.
    h.send(ModifiersChangedEvent{{.shift = true}});
    // With no focus at all the keys go the same way as with a focus that is not drawn.
    h.window->blur();
    h.key("enter");
    EXPECT_EQ(log, (std::vector<std::string>{"root-escape", "root-modifiers", "root-enter"}));
}

TEST(Focus, FocusInAndBlurFireOncePerChange) {
    std::vector<FocusHandle> handles;
    Harness h([&](Window&, Ctx<View>& cx) -> Element {
        if (handles.empty())
            for (int i = 0; i < 3; ++i) handles.push_back(cx.app().focus_handle());
        return Box().size_full().child(Box()
                                           .id("outer")
                                           .track_focus(handles[0])
                                           .child(Box().id("x").track_focus(handles[1]))
                                           .child(Box().id("y").track_focus(handles[2])));
    });
    Window& w = *h.window;
    std::vector<std::string> log;
    // The subscriptions must be kept in variables; one that is dropped stops listening at once.
    auto in_outer = w.on_focus_in(handles[0], [&](Window&) { log.push_back("outer-in"); });
    auto blur_outer = w.on_blur(handles[0], [&](Window&) { log.push_back("outer-blur"); });
    auto in_x = w.on_focus_in(handles[1], [&](Window&) { log.push_back("x-in"); });
    auto blur_x = w.on_blur(handles[1], [&](Window&) { log.push_back("x-blur"); });

    w.focus(handles[1]);
    h.t.run_until_parked();
    // Entering from outside is told from the outer element inwards.
    EXPECT_EQ(log, (std::vector<std::string>{"outer-in", "x-in"}));
    log.clear();
    w.focus(handles[1]);  // no change
    w.focus(handles[2]);  // still inside outer
    h.t.run_until_parked();
    // The focus goes from x to y, which has no listeners here. The outer element held the focus
    // inside it before and after, so it has nothing to report.
    EXPECT_EQ(log, (std::vector<std::string>{"x-blur"}));
    log.clear();
    w.focus(handles[0]);
    h.t.run_until_parked();
    EXPECT_TRUE(log.empty());  // outer was already on the path; it gains focus itself
    w.blur();
    h.t.run_until_parked();
    EXPECT_EQ(log, (std::vector<std::string>{"outer-blur"}));

    // A dropped subscription hears nothing more.
    log.clear();
    // Ends this one listener only. The focus does move to x below, yet just the outer listener
    // speaks.
    in_x = {};
    w.focus(handles[1]);
    h.t.run_until_parked();
    EXPECT_EQ(log, (std::vector<std::string>{"outer-in"}));
}

// Frames

struct Counter {
    int value = 0;
};

TEST(Frames, NotifyRedrawsOnlyWindowsThatRenderedTheEntity) {
    TestApp t;
    App& app = t.app();
    Handle<Counter> first = app.create<Counter>([](Ctx<Counter>&) { return Counter{}; });
    Handle<Counter> second = app.create<Counter>([](Ctx<Counter>&) { return Counter{}; });
    auto open = [&](Handle<Counter> counter) {
        return *app.open_window<View>({.title = "w"}, [&](Window&, App& a) {
            return a.create<View>([counter](Ctx<View>&) {
                return View{[counter](Window&, Ctx<View>& cx) -> Element {
                    // Reading the counter while rendering is what ties this window to it; a window
                    // that did not read it would not be redrawn by its notify.
                    const int v = cx.read(counter).value;
                    return Box().id("count").w(px(static_cast<float>(10 + v))).h(px(10));
                }};
            });
        });
    };
    const auto w1 = open(first), w2 = open(second);
    t.run_until_parked();
    Window& one = *app.window(w1.id());
    Window& two = *app.window(w2.id());
    EXPECT_FALSE(one.is_dirty());
    EXPECT_FALSE(two.is_dirty());
    // The number of frames the second renderer has drawn so far, to show later that none was
    // added.
    const auto frames_before = static_cast<NullRenderer&>(two.renderer()).frames();

    app.update(first, [](Counter& c, Ctx<Counter>& cx) {
        c.value = 5;
        cx.notify();
    });
    // Checked before the loop runs, because drawing the frame clears the mark again.
    EXPECT_TRUE(one.is_dirty());
    EXPECT_FALSE(two.is_dirty());
    t.run_until_parked();
    // The box is 10 plus the value wide, so a width of 15 proves that the new value 5 was drawn.
    EXPECT_EQ(one.frame().find("count")->bounds.size.width, 15);
    EXPECT_EQ(static_cast<NullRenderer&>(two.renderer()).frames(), frames_before);

    // A renderer that lost its device asks for a frame of its own.
    static_cast<NullRenderer&>(two.renderer()).set_needs_redraw();
    t.run_until_parked();
    EXPECT_EQ(static_cast<NullRenderer&>(two.renderer()).frames(), frames_before + 1);
}

TEST(Frames, AWindowAtRestLetsGoOfWhatBuildingFramesTookAndDrawsTheSameAfter) {
    // A page of many boxes, or a few, the left half of them over a panel: in each row,
    // boxes over it come before boxes beside it, so that they go through the sorting scratch.
    std::size_t boxes = 4000;
    Harness h(
        [&](Window&, Ctx<View>&) -> Element {
            return Box().size_full().child(
                Canvas([&boxes](B, PaintCx& cx) {
                    auto box = [&](B bounds, std::uint32_t color) {
                        PaintCx::QuadParams quad;
                        quad.bounds = bounds;
                        quad.background = Fill(rgb8(color));
                        cx.paint_quad(quad);
                    };
                    // The panel covers x 0 to 200. With boxes 4 px apart, the first 50 of each row
                    // of 100 lie over it with a higher order than the 50 after them.
                    box({{0, 0}, {200, 300}}, 0x202020);
                    for (std::size_t i = 0; i < boxes; ++i)
                        box({{static_cast<float>(i % 100) * 4, static_cast<float>(i / 100) * 6}, {3, 3}}, 0x336699);
                }).size_full());
        },
        {400, 300});
    const std::vector<scene::Fingerprint> large_prints = prints_of(h.frame().scene());
    // A second large frame, so that both of the scenes the window draws into by turns have grown.
    h.redraw();
    const std::size_t large_room = h.frame().scene().reserved_bytes();
    ASSERT_GT(large_room, boxes * sizeof(scene::Quad));

    boxes = 10;
    h.redraw();
    const std::vector<scene::Fingerprint> small_prints = prints_of(h.frame().scene());
    // Not yet at rest: the frames keep their room.
    h.t.advance(Window::rest_after / 2);
    // Only one small frame has been drawn, into a scene that held a large one before, so its room
    // is still the same.
    EXPECT_EQ(h.frame().scene().reserved_bytes(), large_room);
    ASSERT_TRUE(h.window->rest_at().has_value());
    // One and a half times the resting delay has now passed since the last frame, and no input has
    // come in between.
    h.t.advance(Window::rest_after);
    // The moment is cleared once the rest has taken place, so a window at rest sets no further
    // deadline for it.
    EXPECT_FALSE(h.window->rest_at().has_value());
    EXPECT_LT(h.frame().scene().reserved_bytes(), 16u * 1024);
    EXPECT_EQ(scene::Scene::sort_buffer_bytes(), 0u);
    // What the window shows and answers with stays.
    EXPECT_EQ(prints_of(h.frame().scene()), small_prints);

    // The next frames are drawn whole, as before the rest.
    h.redraw();
    EXPECT_EQ(prints_of(h.frame().scene()), small_prints);
    boxes = 4000;
    h.redraw();
    // Drawn into room that has to be allocated all over again, and still equal to the first large
    // frame, record by record.
    EXPECT_EQ(prints_of(h.frame().scene()), large_prints);
    h.redraw();
    EXPECT_EQ(prints_of(h.frame().scene()), large_prints);
    // Drawing has set a new moment of rest, so the window will let go of its room once more.
    EXPECT_TRUE(h.window->rest_at().has_value());
}

TEST(Frames, PerIdStateGoesWithItsIdAndRolesAndNamesAreFound) {
    bool show = true;
    // Counts only the enters, since the listener adds its boolean and a leave adds 0.
    int enters = 0;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Box root;
        root.size_full().role(Role::Application).accessible_name("Quillon");
        if (show)
            root.child(Box()
                           .id("ok")
                           .role(Role::Button)
                           .accessible_name("Confirm")
                           .w(px(40))
                           .h(px(20))
                           .cursor(CursorStyle::PointingHand)
                           .hover([](StylePatch& s) { s.bg(rgb8(0x00ff00)); })
                           .on_hover([&](bool on, EventCx&) { enters += on; }));
        return root;
    });
    const FoundElement* ok = h.frame().find("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->role, Role::Button);
    EXPECT_EQ(ok->accessible_name, "Confirm");
    EXPECT_TRUE(ok->quads.empty());  // no background until hovered

    // Kept as a plain number, because the found element belongs to a frame that will be replaced.
    const std::uint64_t id = ok->global_id;
    EXPECT_EQ(h.window->cursor_style(), CursorStyle::Arrow);
    h.move({5, 5});
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(h.window->cursor_style(), CursorStyle::PointingHand);
    EXPECT_TRUE(h.window->has_element_state(id));
    // The hover look may already be drawn or still be waiting for its frame; either is right at
    // this point.
    EXPECT_TRUE(h.window->is_dirty() || h.frame().find("ok")->hovered);
    h.t.run_until_parked();
    ASSERT_EQ(h.frame().find("ok")->quads.size(), 1u);  // the hover look
    expect_hsla(h.frame().find("ok")->quads[0].background.solid, rgb8(0x00ff00));

    show = false;
    h.redraw();
    // A frame without the element drops what was kept under its id, and the hovered mark goes with
    // it.
    EXPECT_FALSE(h.window->has_element_state(id));
    show = true;
    h.redraw();
    h.move({6, 6});  // a new element under the pointer enters again
    // The state was dropped with the element, so being under the pointer again counts as a fresh
    // enter, although the pointer did not leave in between.
    EXPECT_EQ(enters, 2);
}

TEST(Frames, GroupHoverRefinesTheInsideWhileThePointerIsAnywhereOverItsGroup) {
    // A chip with a button inside that shows only while the chip is under the pointer;
    // the inner group of the same name decides for what it holds.
    Harness h([&](Window&, Ctx<View>&) -> Element {
        auto faded_button = [](const char* id) {
            Box button;
            // Invisible but still laid out, so that showing it on hover does not shift anything
            // beside it.
            button.id(id).w(px(20)).h(px(20)).bg(rgb8(0x0000ff)).opacity(0).group_hover("chip", [](StylePatch& s) {
                s.opacity(1);
            });
            return button;
        };
        Box inner;
        inner.id("inner").group("chip").w(px(60)).h(px(20)).child(faded_button("inner-button"));
        Box chip;
        chip.id("chip")
            .group("chip")
            .flex_row()
            .w(px(200))
            .h(px(20))
            .child(faded_button("button"))
            .child(std::move(inner));
        return std::move(Box().size_full().child(std::move(chip)));
    });
    // Opacity ends up in the alpha of the painted colour. An element with no quad at all counts as
    // 0 too, since nothing of it can be seen.
    auto alpha = [&](const char* id) {
        const FoundElement* f = h.frame().find(id);
        EXPECT_NE(f, nullptr);
        return f && !f->quads.empty() ? f->quads[0].background.solid.a : 0.0f;
    };
    EXPECT_EQ(alpha("button"), 0);
    // The button takes x 0 to 20 and the inner group 20 to 80, so 150 is on the chip alone.
    h.move({150, 10});  // on the chip, beside both buttons
    EXPECT_EQ(alpha("button"), 1);
    EXPECT_EQ(alpha("inner-button"), 0) << "its own group is not hovered";
    // Over the inner group the pointer is over the chip around it as well, so both buttons show.
    h.move({30, 10});  // on the inner group
    EXPECT_EQ(alpha("button"), 1);
    EXPECT_EQ(alpha("inner-button"), 1);
    h.move({10, 100});  // off the chip
    EXPECT_EQ(alpha("button"), 0);
}

}  // namespace
