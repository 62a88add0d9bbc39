/*
 * Drives ShapeCache frame by frame with path triangles, shadows and quads, and checks which
 * requests come back with an image. A shape met for the first time gets nothing, and one met again
 * in the next frame can get its image, so most tests run two frames before they look at a
 * placement. The placement's offset carries a shape from its place on screen to its place in the
 * texture, and ShapeCache::vertices and ShapeCache::moved apply it. The later tests fill the
 * texture or free rows in it, where the order of begin_frame and use decides what may go.
 */
#include <gtest/gtest.h>

#include <vector>

#include "renderer/gpu/shape_cache.h"

// The shape cache's bookkeeping: which shapes get an image, which share one, and which go
// when the texture is full.
namespace {

using quillon::renderer::ShapeCache;
using namespace quillon::uikit::scene;

struct Shape {
    Path path;
    std::vector<PathVertex> vertices;
};

// A triangle of `w` × `h` px at (x, y), filled with `fill`, inside `mask`.
Shape triangle(float x, float y, float w, float h, Background fill = Background::solid_color({0, 1, 0.5f, 1}),
               Bounds mask = {{-1000, -1000}, {4000, 4000}}) {
    Shape s;
    s.path.bounds = {{x, y}, {w, h}};
    s.path.content_mask = mask;
    s.path.color = fill;
    // The three corners touch all four sides of the bounds (x runs from 0 to w, y from 0 to h), so
    // the bounds set on the path fit the vertices exactly.
    for (auto [vx, vy] : {std::pair{0.0f, 0.0f}, {w, h / 3}, {w / 5, h}}) {
        PathVertex v;
        v.xy_position = {x + vx, y + vy};
        v.st_position = {0, 1};
        v.content_mask = mask;
        s.vertices.push_back(v);
    }
    return s;
}

std::optional<ShapeCache::Use> use(ShapeCache& cache, const Shape& s) {
    return cache.use(s.path, s.vertices);
}

TEST(ShapeCache, AShapeMetInTwoFramesRunningGetsOneImageThatWholePixelStepsShare) {
    ShapeCache cache(256, 256);
    cache.begin_frame();
    EXPECT_FALSE(use(cache, triangle(10.25f, 4.5f, 20, 12))) << "met once";
    cache.begin_frame();
    auto placed = use(cache, triangle(10.25f, 4.5f, 20, 12));
    ASSERT_TRUE(placed);
    EXPECT_TRUE(placed->fresh);
    EXPECT_EQ(placed->image.width, 21);  // 10.25 to 30.25 touches 21 pixels
    // 4.5 to 16.5 touches the rows 4 to 16, which makes 13.
    EXPECT_EQ(placed->image.height, 13);
    // The offset counts from the whole pixel the shape starts in: 10.25 starts in pixel 10, so
    // adding the offset gives the image's x plus 0.25.
    EXPECT_FLOAT_EQ(placed->offset_x, static_cast<float>(placed->image.x) - 10);
    // Moved by exactly 100 and 36 px, so the fractions .25 and .5 are unchanged and the image made
    // above serves again.
    auto moved = use(cache, triangle(110.25f, 40.5f, 20, 12));
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->fresh);
    EXPECT_EQ(moved->image.x, placed->image.x);
    EXPECT_FLOAT_EQ(moved->offset_y, static_cast<float>(placed->image.y) - 40);
    EXPECT_FALSE(use(cache, triangle(110.5f, 40.5f, 20, 12))) << "a quarter pixel off is another shape";
    EXPECT_EQ(cache.image_count(), 1u);

    // The image's vertices lie at its place, with the path's offsets inside its pixels.
    std::vector<quillon::renderer::gpu::PathRasterizationVertex> out;
    const Shape shape = triangle(10.25f, 4.5f, 20, 12);
    ShapeCache::vertices(shape.path, shape.vertices, *placed, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[0].xy_position[0], static_cast<float>(placed->image.x) + 0.25f);
    // The second corner lies at 4.5 + 12 / 3 = 8.5, which is 4.5 below pixel row 4 where the image
    // begins.
    EXPECT_FLOAT_EQ(out[1].xy_position[1], static_cast<float>(placed->image.y) + 0.5f + 4);
    EXPECT_FLOAT_EQ(out[0].bounds.origin.x, static_cast<float>(placed->image.x) + 0.25f);
}

TEST(ShapeCache, SizesAndCuts) {
    const Background gradient = Background::linear_gradient(180, {{0, 1, 0.5f, 1}, 0}, {{0.6f, 1, 0.5f, 1}, 1});
    const Background black = Background::solid_color({0, 0, 0, 1});
    const Bounds cut{{0, 0}, {15, 100}};
    struct Case {
        const char* what;
        Shape shape;
        bool kept;
    } cases[] = {
        {"larger than the largest side", triangle(0, 0, ShapeCache::kLargestSide + 1, 10), false},
        {"at the largest side", triangle(0, 0, ShapeCache::kLargestSide, 10), true},
        {"no size", triangle(10, 10, 0, 20), false},
        {"a gradient cut by its mask", triangle(10, 10, 20, 20, gradient, cut), true},
    };
    for (const Case& c : cases) {
        // A new cache for each case keeps one case's image from taking room or answering for
        // another.
        ShapeCache cache(512, 512);
        cache.begin_frame();
        use(cache, c.shape);
        cache.begin_frame();
        EXPECT_EQ(use(cache, c.shape).has_value(), c.kept) << c.what;
    }

    // The same shape under other cuts: one colour shares its image, a gradient does so only
    // where the cut lies the same way in its pixels.
    ShapeCache cache(512, 512);
    // Three images are expected from these five: one for both black triangles, one for the
    // gradient cut at 5 px (the third, and the fifth with shape and mask both moved by 100), and
    // one for the uncut gradient.
    const Shape shapes[] = {triangle(10, 10, 20, 20, black, cut), triangle(10, 10, 20, 20, black),
                            triangle(10, 10, 20, 20, gradient, cut), triangle(10, 10, 20, 20, gradient),
                            triangle(110, 10, 20, 20, gradient, {{100, 0}, {15, 100}})};
    for (int frame = 0; frame < 2; ++frame) {
        cache.begin_frame();
        for (const Shape& s : shapes) use(cache, s);
    }
    EXPECT_EQ(cache.image_count(), 3u);
    std::vector<quillon::renderer::gpu::PathRasterizationVertex> out;
    auto cut_image = use(cache, shapes[2]);
    ASSERT_TRUE(cut_image);
    ShapeCache::vertices(shapes[2].path, shapes[2].vertices, *cut_image, out);
    // The triangle spans 10 to 30 and the mask ends at 15, which leaves 5 px.
    EXPECT_FLOAT_EQ(out[0].bounds.size.width, 5) << "the gradient is laid over the cut bounds";
    EXPECT_EQ(use(cache, shapes[4])->image.x, cut_image->image.x);
}

TEST(ShapeCache, ADropShadowIsKeptWithItsBlurAroundItAndAnInsetOneIsNot) {
    Shadow shadow;
    shadow.bounds = {{10.5f, 20}, {30, 20}};
    shadow.blur_radius = 2;
    shadow.corner_radii = {3, 3, 3, 3};
    shadow.color = {0, 0, 0, 0.5f};
    ShapeCache cache(256, 256);
    Shadow inset = shadow;
    inset.inset = 1;
    Shadow wide = shadow;
    // 243 px and 6 px of blur on either side make 255, and from 4.5 to 259.5 that touches 256
    // columns, so no column is left for a gutter.
    wide.bounds.size.width = 256 - 12 - 1;  // its blur takes it past the texture's width
    Shadow large = shadow;
    large.bounds.size = {180, 150};  // larger than a path may be, smaller than the texture
    for (int frame = 0; frame < 2; ++frame) {
        cache.begin_frame();
        for (const Shadow* s : {&inset, &wide}) EXPECT_FALSE(cache.use(*s));
        cache.use(shadow);
        // The first frame only meets the shadow; the second gives it an image.
        EXPECT_EQ(cache.use(large).has_value(), frame == 1);
    }
    Shadow moved = shadow;
    // A step of 100 and 40 px keeps the half-pixel fraction in x, so this shadow fits the image of
    // the first one.
    moved.bounds.origin = {110.5f, 60};
    auto placed = cache.use(moved);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->image.width, 43);  // 104.5 to 146.5 around 110.5 to 140.5, and 6 px around in height
    EXPECT_EQ(placed->image.height, 32);
    EXPECT_FLOAT_EQ(placed->offset_x, static_cast<float>(placed->image.x) - 104);
    const Shadow drawn = ShapeCache::moved(moved, *placed);
    EXPECT_FLOAT_EQ(drawn.bounds.origin.x, static_cast<float>(placed->image.x) + 6.5f);
    // The mask becomes the image's own rectangle, so drawing the shadow there stays off its
    // neighbours in the texture.
    EXPECT_EQ(drawn.content_mask,
              (Bounds{{static_cast<float>(placed->image.x), static_cast<float>(placed->image.y)}, {43, 32}}));
    Shadow other = shadow;
    other.color.a = 0.6f;
    cache.begin_frame();
    // Had the colour been left out of the comparison, the image kept for the first shadow would
    // come back here.
    EXPECT_FALSE(cache.use(other)) << "another colour is another image";
}

TEST(ShapeCache, AQuadFilledWithAGradientIsKeptAndOtherQuadsAreNot) {
    Quad tile;
    tile.bounds = {{10.25f, 20}, {30, 30}};
    tile.background = Background::linear_gradient(180, {{0, 1, 0.5f, 1}, 0}, {{0, 1, 0.3f, 1}, 1});
    tile.corner_radii = {6, 6, 6, 6};
    tile.border_widths = {1, 1, 1, 1};
    Quad rounded = tile;
    rounded.background = Background::solid_color({0, 1, 0.5f, 1});
    Quad large = tile;
    // 300 px would fit the 512 px texture, so it is the quad's own size that rules it out.
    large.bounds.size = {300, 30};
    ShapeCache cache(512, 256);
    for (int frame = 0; frame < 2; ++frame) {
        cache.begin_frame();
        for (const Quad* q : {&rounded, &large}) EXPECT_FALSE(cache.use(*q));
        EXPECT_EQ(cache.use(tile).has_value(), frame == 1);
    }
    Quad moved = tile;
    moved.bounds.origin = {110.25f, 61};
    auto placed = cache.use(moved);
    ASSERT_TRUE(placed);
    EXPECT_FALSE(placed->fresh) << "whole-pixel steps share the image";
    // 110.25 to 140.25 touches 31 columns, while 61 to 91 lies on whole pixels and takes 30 rows.
    EXPECT_EQ(placed->image.width, 31);
    EXPECT_EQ(placed->image.height, 30);
    const Quad drawn = ShapeCache::moved(moved, *placed);
    EXPECT_FLOAT_EQ(drawn.bounds.origin.x, static_cast<float>(placed->image.x) + 0.25f);
    EXPECT_EQ(drawn.content_mask,
              (Bounds{{static_cast<float>(placed->image.x), static_cast<float>(placed->image.y)}, {31, 30}}));
    Quad other = tile;
    other.border_color = {0, 0, 0, 0.5f};
    cache.begin_frame();
    EXPECT_FALSE(cache.use(other)) << "another border is another image";
}

TEST(ShapeCache, AFullTextureGivesUpTheImagesUnusedInTwoFramesOldestFirst) {
    ShapeCache cache(32, 16);  // room for two images of 15 × 15 and their gutters
    // The heights differ by a pixel so that these are three shapes, each filling one of the two
    // places.
    const Shape a = triangle(0, 0, 15, 15), b = triangle(0, 0, 15, 14), c = triangle(0, 0, 15, 13);
    cache.begin_frame();
    for (const Shape* s : {&a, &b, &c}) use(cache, *s);
    cache.begin_frame();
    EXPECT_TRUE(use(cache, a));
    EXPECT_TRUE(use(cache, b));
    EXPECT_FALSE(use(cache, c)) << "both images are in use this frame";
    cache.begin_frame();
    // The triangle a is left out from this frame on: it was last used in the second frame, so it
    // is still protected here and can go in the fourth.
    EXPECT_TRUE(use(cache, b));
    EXPECT_FALSE(use(cache, c)) << "a, used in the frame before, stays";
    cache.begin_frame();
    EXPECT_TRUE(use(cache, b));
    auto placed = use(cache, c);
    ASSERT_TRUE(placed) << "a, unused in this frame and the one before, made room";
    EXPECT_TRUE(placed->fresh);
    EXPECT_EQ(cache.image_count(), 2u);
    cache.begin_frame();
    EXPECT_FALSE(use(cache, a)) << "gone, and not met in the frame before";
    EXPECT_TRUE(use(cache, b));
    EXPECT_TRUE(use(cache, c));

    cache.clear();
    EXPECT_EQ(cache.image_count(), 0u);
    cache.begin_frame();
    // Clearing drops the images but not the memory of what was met, so b gets a new image at once
    // instead of waiting another frame.
    EXPECT_TRUE(use(cache, b)) << "met in the frame before the clear";
}

TEST(ShapeCache, ImagesUnusedOnTheShelvesBelowThoseInUseAreLetGo) {
    ShapeCache cache(64, 256);
    // a and c share the first shelf, b takes a tall one below it.
    const Shape a = triangle(0, 0, 15, 15), c = triangle(0, 0, 15, 14), b = triangle(0, 0, 30, 100);
    for (int frame = 0; frame < 2; ++frame) {
        cache.begin_frame();
        for (const Shape* s : {&a, &c, &b}) use(cache, *s);
    }
    ASSERT_EQ(cache.image_count(), 3u);
    const std::int32_t all = cache.used_height();
    // Nothing is used yet in this new frame, so the rows reported rest on the frame before alone.
    cache.begin_frame();
    EXPECT_EQ(cache.rows_in_use(), all) << "all three were used in the frame before";
    EXPECT_TRUE(use(cache, a));
    // Only a was used in the frame just ended; b and c were last used two frames back and no
    // longer count.
    cache.begin_frame();
    const std::int32_t top = cache.rows_in_use();
    EXPECT_GE(top, 16) << "a and its gutter";
    EXPECT_LT(top, all);
    cache.release_below(top);
    EXPECT_EQ(cache.image_count(), 2u) << "b goes; c, unused too, lies on a's shelf and stays";
    EXPECT_EQ(cache.used_height(), top) << "b's shelf is given back";
    // Both must still have their old images: a fresh one would mean the release had dropped it and
    // use had made it again.
    for (const Shape* s : {&a, &c}) {
        auto kept = use(cache, *s);
        ASSERT_TRUE(kept);
        EXPECT_FALSE(kept->fresh);
    }
    // The loop above used a and c in this frame, so the same call now finds nothing it may drop.
    cache.release_below(top);
    EXPECT_EQ(cache.image_count(), 2u) << "images in use are never let go";
}
}  // namespace
