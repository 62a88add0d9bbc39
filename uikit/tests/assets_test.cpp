/*
 * Follows SVG and raster images from their source to the sprites and atlas tiles a window draws. A
 * Fixture opens a window whose content comes from a function the test supplies, and the test reads
 * the last scene and the atlas of that window's renderer. SVG masks are there once the loop has
 * parked, but pictures are decoded on a pool, so tests that need a drawn picture wait with
 * run_until(). Counters of atlas builds and started decodes show that work is done once and then
 * reused.
 */
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/svg.h"
#include "uikit/app.h"
#include "uikit/assets/assets.h"
#include "uikit/element/image.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"

namespace {

using namespace quillon::uikit;

// Left half opaque, right half clear; drawn in currentColor so that a tint would show.
constexpr std::string_view half_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect width="8" height="16" fill="currentColor"/></svg>)";
// Red at half opacity tells the two alpha conventions apart: straight alpha keeps red at 255,
// premultiplied alpha would halve it.
constexpr std::string_view logo_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4" fill="#ff0000" fill-opacity="0.5"/></svg>)";

using View = quillon::uikit::testing::BuiltView;

// One window on a test platform, with its first frame already drawn when the constructor returns.
// The build function usually captures the test's locals by reference, so those must be declared
// before the Fixture and outlive it.
struct Fixture {
    TestApp t;
    WindowId id;
    // Belongs to the app and is looked up by id after the open; the Fixture only borrows it.
    Window* window = nullptr;
    std::shared_ptr<MemoryAssetSource> assets = std::make_shared<MemoryAssetSource>();

    explicit Fixture(std::function<Element(Window&)> build) {
        assets->add("icons/Half-Regular.svg", half_svg);
        // Set before the window opens, because the constructor already draws a frame and that
        // frame looks its icons up.
        set_asset_source(t.app(), assets);
        auto opened = t.app().open_window<View>({.title = "assets", .size = {200, 100}}, [&](Window&, App& app) {
            return app.create<View>([&](Ctx<View>&) { return View{build}; });
        });
        id = opened->id();
        window = t.app().window(id);
        t.run_until_parked();
    }
    // The cast is unchecked: it relies on the test platform giving its windows a NullRenderer.
    NullRenderer& renderer() { return static_cast<NullRenderer&>(window->renderer()); }
    // Describes the frame drawn last, so ask for it again after a redraw instead of keeping
    // sprites from before.
    const scene::Scene& scene() { return renderer().last_scene(); }
    // request_frame() only asks for a frame; it is drawn while the loop runs until it parks.
    void redraw() {
        window->request_frame();
        t.run_until_parked();
    }
};

// Renders the document directly, without the element or the atlas, to give an independent answer
// of side × side bytes, one alpha value per pixel. A failed render is reported and answers an
// empty vector, so the caller's comparison fails too.
std::vector<std::uint8_t> expected_mask(std::string_view doc, std::uint32_t side) {
    auto raster = quillon::render_svg({doc, std::nullopt, side, side, quillon::SvgPixels::Alpha});
    EXPECT_TRUE(raster.has_value());
    return raster ? raster->pixels : std::vector<std::uint8_t>{};
}

TEST(AssetSource, MatchesPathsExactlyAndListsOneFolder) {
    MemoryAssetSource source;
    source.add("icons/Folder-Regular.svg", half_svg);
    source.add("icons/File-Bold.svg", half_svg);
    source.add("icons/deeper/Other.svg", half_svg);
    source.add("tags/red.svg", half_svg);
    EXPECT_TRUE(source.load("icons/Folder-Regular.svg").has_value());
    // Letter case counts in the folder and in the name, and so does a trailing space.
    EXPECT_FALSE(source.load("Icons/Folder-Regular.svg").has_value());
    EXPECT_FALSE(source.load("icons/folder-regular.svg").has_value());
    EXPECT_FALSE(source.load("icons/Folder-Regular.svg ").has_value());
    // Names come back without their folder and sorted, although Folder was added before File. What
    // lies in icons/deeper is left out.
    EXPECT_EQ(source.list("icons"), (std::vector<std::string>{"File-Bold.svg", "Folder-Regular.svg"}));
    EXPECT_EQ(source.list("icons/"), source.list("icons"));
    EXPECT_TRUE(source.list("Icons").empty());
}

TEST(SvgElement, MaskIsTheDocumentsAlphaInTheTextColourRasterisedOncePerScale) {
    const Rgba red{1, 0, 0, 1};
    Fixture f([&](Window&) {
        return std::move(Box().text_color(red).child(Svg("icons/Half-Regular.svg").id("icon").size(px(16))));
    });
    f.redraw();
    f.redraw();
    ASSERT_EQ(f.scene().monochrome_sprites().size(), 1u);
    const auto& sprite = f.scene().monochrome_sprites()[0];
    EXPECT_EQ(sprite.color, to_hsla(red));
    EXPECT_EQ(sprite.bounds.size.width, 16);
    // The frames are the one from the constructor and the two redraws.
    EXPECT_EQ(f.renderer().atlas().builds(), 1u);  // three frames, one rasterisation
    // The key is the path with the size in device pixels, so each scale gets a mask of its own: 16
    // px is 16×16 at scale 1 and 32×32 at scale 2.
    const SvgTileKey key1{"icons/Half-Regular.svg", 16, 16};
    const GlyphImage* mask = f.renderer().atlas().image(key1);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->bytes, expected_mask(half_svg, 16));
    // At 16 px the 16-unit view box maps one to one, so the rectangle's edge at x = 8 falls
    // between two pixels. Bytes 0 and 15 are the two ends of the first row, fully covered and
    // fully clear.
    EXPECT_EQ(mask->bytes[0], 255);  // inside the drawn half
    EXPECT_EQ(mask->bytes[15], 0);   // outside it

    f.t.platform().resize(f.id, {200, 100}, 2);
    f.t.run_until_parked();
    f.redraw();
    // The resize brings one build for the new size; the redraw after it adds none.
    EXPECT_EQ(f.renderer().atlas().builds(), 2u);
    const GlyphImage* mask2 = f.renderer().atlas().image(SvgTileKey{"icons/Half-Regular.svg", 32, 32});
    ASSERT_NE(mask2, nullptr);
    EXPECT_EQ(mask2->bytes, expected_mask(half_svg, 32));
    ASSERT_EQ(f.scene().monochrome_sprites().size(), 1u);
    EXPECT_EQ(f.scene().monochrome_sprites()[0].bounds.size.width, 32);
}

// A button whose look under the pointer changes the text colour tints the icon that
// inherits it; an icon with a colour of its own keeps it.
TEST(SvgElement, ALookUnderThePointerTintsTheMaskThatInheritsTheTextColour) {
    const Rgba grey{0.5f, 0.5f, 0.5f, 1}, blue{0, 0, 1, 1}, red{1, 0, 0, 1};
    Fixture f([&](Window&) {
        return std::move(Box().child(Box()
                                         .id("button")
                                         .flex_row()
                                         .text_color(grey)
                                         .hover([&](StylePatch& s) { s.text_color(blue); })
                                         .child(Svg("icons/Half-Regular.svg").size(px(16)))
                                         .child(Svg("icons/Half-Regular.svg").size(px(16)).text_color(red))));
    });
    // Reads the scene afresh at each call. The sprites come in the order of the children: first
    // the icon that inherits its colour, then the one with its own.
    auto colours = [&] {
        std::vector<Hsla> out;
        for (const scene::MonochromeSprite& s : f.scene().monochrome_sprites()) out.push_back(s.color);
        return out;
    };
    EXPECT_EQ(colours(), (std::vector<Hsla>{to_hsla(grey), to_hsla(red)}));
    // The point lies on the first 16 px icon, inside the button. No redraw is asked for: the move
    // itself has to bring the new frame.
    f.t.platform().input(f.id, MouseMoveEvent{{4, 8}, {}, {}});
    f.t.run_until_parked();
    EXPECT_EQ(colours(), (std::vector<Hsla>{to_hsla(blue), to_hsla(red)}));
    // At y = 80 the pointer is well below the 16 px icons, so the button's look goes back.
    f.t.platform().input(f.id, MouseMoveEvent{{150, 80}, {}, {}});
    f.t.run_until_parked();
    EXPECT_EQ(colours(), (std::vector<Hsla>{to_hsla(grey), to_hsla(red)}));
}

TEST(SvgElement, MissingAssetDrawsNothingAndTransformTurnsAboutTheCentre) {
    Fixture f([&](Window&) {
        return std::move(
            Box()
                .child(Svg("Icons/Half-Regular.svg").size(px(16)))
                .child(Svg("icons/Half-Regular.svg").size(px(16)).transform(std::numbers::pi_v<float> / 2, 1)));
    });
    // Two icons but one sprite: the first path begins with a capital letter, which matches no
    // asset, and that icon is skipped without disturbing its sibling.
    ASSERT_EQ(f.scene().monochrome_sprites().size(), 1u);
    const auto& sprite = f.scene().monochrome_sprites()[0];
    // rotation_scale holds a 2×2 matrix row by row, and a point is mapped as matrix times point
    // plus translation. The checks need a tolerance because a quarter turn in float is not exact.
    const auto& m = sprite.transformation;
    // Half of the 16 px side, added to the corner, gives the centre.
    const float cx = sprite.bounds.origin.x + 8, cy = sprite.bounds.origin.y + 8;
    // The centre stays put; a corner moves to the next corner.
    EXPECT_NEAR(m.rotation_scale[0] * cx + m.rotation_scale[1] * cy + m.translation[0], cx, 1e-3);
    EXPECT_NEAR(m.rotation_scale[2] * cx + m.rotation_scale[3] * cy + m.translation[1], cy, 1e-3);
    const float x0 = sprite.bounds.origin.x, y0 = sprite.bounds.origin.y;
    // Seen from the centre the top left corner is at (-8, -8). A quarter turn takes it to (8, -8),
    // the top right corner, so x grows by 16 and y stays.
    EXPECT_NEAR(m.rotation_scale[0] * x0 + m.rotation_scale[1] * y0 + m.translation[0], x0 + 16, 1e-3);
    EXPECT_NEAR(m.rotation_scale[2] * x0 + m.rotation_scale[3] * y0 + m.translation[1], y0, 1e-3);
}

TEST(SvgElement, AMaskPreparedAheadIsTakenOnceAndDroppedWhenTheNextFrameDoesNotAskForIt) {
    Fixture f([](Window&) { return Element(Box()); });
    ImageCache& cache = image_cache(f.t.app());
    const SvgTileKey key{"icons/Half-Regular.svg", 12, 12};
    const SvgTileKey missing{"icons/None.svg", 12, 12};
    cache.prepare_svg_masks(std::array{key, missing});
    // The worker's mask; none when it had not begun, and the caller makes it itself.
    if (auto taken = cache.take_svg_mask(key)) {
        // The outer optional says whether a mask was waiting, the inner value whether rendering it
        // worked.
        ASSERT_TRUE(taken->has_value());
        EXPECT_EQ((*taken)->bytes, expected_mask(half_svg, 12));
    }
    // Holds whichever way the branch above went: a mask that was taken is gone, and one the worker
    // had not begun is not handed out later.
    EXPECT_FALSE(cache.take_svg_mask(key)) << "taken once";
    EXPECT_FALSE(cache.take_svg_mask(missing)) << "no such asset, nothing prepared";
    cache.prepare_svg_masks(std::array{key});
    // Each call names what the coming frame wants. The empty list wants nothing, so the mask asked
    // for one line earlier is dropped.
    cache.prepare_svg_masks({});
    EXPECT_FALSE(cache.take_svg_mask(key)) << "the frame after did not ask for it";
}

TEST(SvgImage, LogoComesBackAsStraightAlphaRgba) {
    // The literal's length is passed with it, as the parser gets bytes and not a terminated
    // string.
    auto image = svg_image({reinterpret_cast<const std::uint8_t*>(logo_svg.data()), logo_svg.size()}, {4, 4});
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ((*image)->format, ImageFormat::Rgba);
    // 4 × 4 pixels of 4 bytes each.
    ASSERT_EQ((*image)->bytes.size(), 64u);
    // Straight alpha: the colour stays full red under half coverage.
    EXPECT_EQ((*image)->bytes[0], 255);
    EXPECT_EQ((*image)->bytes[1], 0);
    EXPECT_EQ((*image)->bytes[2], 0);
    // Half of 255 is 127.5, so the tolerance of 1 allows for either way of rounding.
    EXPECT_NEAR((*image)->bytes[3], 128, 1);
    auto decoded = decode_image(**image);
    ASSERT_TRUE(decoded.has_value());
    // Raw RGBA needs no conversion and decodes to the same bytes.
    EXPECT_EQ(decoded->rgba, (*image)->bytes);
    auto bgra = decode_image(*Image::raw(ImageFormat::Bgra, {1, 1}, {10, 20, 30, 40}));
    ASSERT_TRUE(bgra.has_value());
    // Blue and red change places, green and alpha stay: 10, 20, 30, 40 becomes 30, 20, 10, 40.
    EXPECT_EQ(bgra->rgba, (std::vector<std::uint8_t>{30, 20, 10, 40}));
    // 2×1 pixels need 8 bytes; with only 4 the decode is refused instead of reading past the end.
    EXPECT_FALSE(decode_image(*Image::raw(ImageFormat::Bgra, {2, 1}, {10, 20, 30, 40})).has_value());

    auto broken = svg_image({reinterpret_cast<const std::uint8_t*>("<svg"), 4}, {4, 4});
    EXPECT_FALSE(broken.has_value());
}

// A 2×1 PNG: an opaque blue pixel and a half-transparent green one.
std::vector<std::uint8_t> two_pixel_png() {
    const std::uint8_t rgba[8] = {0, 0, 255, 255, 0, 255, 0, 128};
    // libvips copies the pixels here, so the image does not depend on the local array.
    VipsImage* image = vips_image_new_from_memory_copy(rgba, sizeof rgba, 2, 1, 4, VIPS_FORMAT_UCHAR);
    EXPECT_NE(image, nullptr);
    void* buffer = nullptr;
    std::size_t length = 0;
    // libvips allocates the buffer and the caller frees it with g_free, after the bytes have been
    // copied out. The trailing nullptr ends the variadic list of options and cannot be left out.
    EXPECT_EQ(vips_pngsave_buffer(image, &buffer, &length, nullptr), 0);
    g_object_unref(image);
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return bytes;
}

TEST(ImgElement, PngDecodesOnceInTheBackgroundAndDrawsAsPolychromeSprite) {
    // libvips has to be initialised before two_pixel_png() uses it. Another test in this process
    // may have done so already; repeating it does no harm.
    ASSERT_EQ(VIPS_INIT("assets_test"), 0);
    auto png = Image::encoded(two_pixel_png());
    Fixture f([&](Window&) { return std::move(Box().child(Img(png).id("picture").w(px(40)).h(px(40)).rounded(4))); });
    // The first frame has nothing to draw yet: the decode runs on the pool.
    EXPECT_TRUE(f.scene().polychrome_sprites().empty());
    ImageCache& cache = image_cache(f.t.app());
    EXPECT_EQ(cache.decodes_started(), 1u);
    // The decode runs on another thread, so parking the loop is not enough: this keeps turning it
    // until the sprite appears or 30 seconds have passed.
    ASSERT_TRUE(f.t.run_until([&] { return !f.scene().polychrome_sprites().empty(); }, std::chrono::seconds(30)));
    f.redraw();
    f.redraw();
    EXPECT_EQ(cache.decodes_started(), 1u);
    ASSERT_EQ(f.scene().polychrome_sprites().size(), 1u);
    const auto& sprite = f.scene().polychrome_sprites()[0];
    // Contained: 2:1 in a 40 px square is 40×20, centred.
    EXPECT_EQ(sprite.bounds.size.width, 40);
    EXPECT_EQ(sprite.bounds.size.height, 20);
    // The free height is shared equally: (40 - 20) / 2 = 10.
    EXPECT_EQ(sprite.bounds.origin.y, 10);
    EXPECT_EQ(sprite.corner_radii.top_left, 4);
    const GlyphImage* tile = f.renderer().atlas().image(ImageTileKey{png->id, 0});
    ASSERT_NE(tile, nullptr);
    // The tile keeps the picture's own 2×1 pixels in straight alpha; enlarging it to 40×20 is left
    // to drawing.
    EXPECT_EQ(tile->bytes, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 128}));
}

TEST(ImgElement, EachFitPlacesTheWholeOrTheMiddleOfThePicture) {
    // A 40×20 picture: the sprite is where it is drawn, its tile the part of the picture drawn.
    auto wide = Image::raw(ImageFormat::Rgba, {40, 20}, std::vector<std::uint8_t>(40 * 20 * 4, 200));
    // sprite is measured in window pixels, tile in pixels of the picture.
    struct Case {
        const char* name;
        ObjectFit fit;
        float width, height;
        scene::Bounds sprite;
        scene::AtlasBounds tile;
    };
    // Contain takes the smaller scale: in 20×20 that is 0.5, giving 20×10 set 5 px down. Cover
    // takes the larger and cuts the rest evenly: in 20×20 the scale is 1, so 20 of 40 columns
    // show, from column 10; in 80×20 it is 2, so 10 of 20 rows show, from row 5. At 60×30 both
    // scales are 1.5 and nothing is cut.
    const Case cases[] = {
        {"contain", ObjectFit::Contain, 20, 20, {{0, 5}, {20, 10}}, {{0, 0}, {40, 20}}},
        {"fill", ObjectFit::Fill, 20, 20, {{0, 0}, {20, 20}}, {{0, 0}, {40, 20}}},
        {"cover, narrower", ObjectFit::Cover, 20, 20, {{0, 0}, {20, 20}}, {{10, 0}, {20, 20}}},
        {"cover, wider", ObjectFit::Cover, 80, 20, {{0, 0}, {80, 20}}, {{0, 5}, {40, 10}}},
        {"cover, the same shape", ObjectFit::Cover, 60, 30, {{0, 0}, {60, 30}}, {{0, 0}, {40, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f([&](Window&) {
            return std::move(Box().child(Img(wide).object_fit(c.fit).w(px(c.width)).h(px(c.height)).rounded(3)));
        });
        ASSERT_TRUE(f.t.run_until([&] { return !f.scene().polychrome_sprites().empty(); }, std::chrono::seconds(30)));
        ASSERT_EQ(f.scene().polychrome_sprites().size(), 1u);
        const scene::PolychromeSprite& sprite = f.scene().polychrome_sprites()[0];
        EXPECT_EQ(sprite.bounds.origin.x, c.sprite.origin.x);
        EXPECT_EQ(sprite.bounds.origin.y, c.sprite.origin.y);
        EXPECT_EQ(sprite.bounds.size.width, c.sprite.size.width);
        EXPECT_EQ(sprite.bounds.size.height, c.sprite.size.height);
        EXPECT_EQ(sprite.tile.bounds.origin, c.tile.origin);
        EXPECT_EQ(sprite.tile.bounds.size, c.tile.size);
        EXPECT_EQ(sprite.corner_radii.top_left, 3) << "the corners are those of the element";
    }
}

TEST(ImgElement, EvictionDropsThePixelsAndTheTilesOfEveryWindow) {
    ASSERT_EQ(VIPS_INIT("assets_test"), 0);
    auto png = Image::encoded(two_pixel_png());
    bool shown = true;
    // Shared by both windows and run again for each frame, so changing shown takes effect at the
    // next redraw.
    auto build = [&](Window&) {
        Box box;
        if (shown) box.child(Img(png).size(px(20)));
        return Element(std::move(box));
    };
    Fixture f(build);
    auto second = f.t.app().open_window<View>({.title = "second", .size = {100, 100}}, [&](Window&, App& app) {
        return app.create<View>([&](Ctx<View>&) { return View{build}; });
    });
    ASSERT_TRUE(second.has_value());
    Window& other = *f.t.app().window(second->id());
    auto& other_renderer = static_cast<NullRenderer&>(other.renderer());
    // Waits for both windows, since each has an atlas of its own that needs the tile.
    ASSERT_TRUE(f.t.run_until(
        [&] {
            return !f.scene().polychrome_sprites().empty() && !other_renderer.last_scene().polychrome_sprites().empty();
        },
        std::chrono::seconds(30)));
    const ImageTileKey tile{png->id, 0};
    ImageCache& cache = image_cache(f.t.app());
    ASSERT_TRUE(cache.holds(png->id));
    ASSERT_NE(f.renderer().atlas().image(tile), nullptr);
    ASSERT_NE(other_renderer.atlas().image(tile), nullptr);

    // Both windows draw a frame without the picture before the eviction, so neither still asks for
    // it when its pixels go.
    shown = false;
    f.redraw();
    other.request_frame();
    f.t.run_until_parked();
    cache.evict(png->id);
    EXPECT_FALSE(cache.holds(png->id));
    EXPECT_EQ(f.renderer().atlas().image(tile), nullptr);
    EXPECT_EQ(other_renderer.atlas().image(tile), nullptr);

    // Used again, it is decoded and uploaded anew.
    shown = true;
    f.redraw();
    ASSERT_TRUE(f.t.run_until([&] { return !f.scene().polychrome_sprites().empty(); }, std::chrono::seconds(30)));
    // The first decode served both windows; only the eviction makes a second one necessary.
    EXPECT_EQ(cache.decodes_started(), 2u);
    EXPECT_NE(f.renderer().atlas().image(tile), nullptr);
}

TEST(ImgElement, UndecodableBytesAreTriedOnceAndDrawNothing) {
    // Capturing begins before the Fixture, whose first frame already starts the decode.
    quillon::log::ScopedLogCapture captured;
    auto junk = Image::encoded({1, 2, 3, 4});
    Fixture f([&](Window&) { return std::move(Box().child(Img(junk).size(px(10)))); });
    ImageCache& cache = image_cache(f.t.app());
    // No sprite will come to wait for, so the logged failure marks the end of the decode.
    ASSERT_TRUE(f.t.run_until([&] { return captured.contains("could not decode image", "uikit::assets"); },
                              std::chrono::seconds(30)));
    for (int i = 0; i < 3; ++i) f.redraw();
    // The failure is remembered: three more frames ask for the picture without starting another
    // decode.
    EXPECT_EQ(cache.decodes_started(), 1u);
    EXPECT_TRUE(f.scene().polychrome_sprites().empty());
}

}  // namespace
