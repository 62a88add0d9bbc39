/*
 * Drives GlyphAtlas on a surfaceless EGL context and checks both its bookkeeping and the texels
 * that end up in GL textures. A test requests tiles by key with a builder that makes the pixels,
 * looks at the queue of pending uploads, flushes it, then finds the texture through the tile's
 * texture_id and reads the tile's bounds back. The atlases are given no context, so they rely on
 * the fixture's being current on the thread that flushes. Tests that call
 * hold_uploads_until_sealed() need a seal() before a flush for queued work to reach GL. The packer
 * test at the end is pure arithmetic and uses no fixture.
 */
#include <gtest/gtest.h>

#include <GLES3/gl31.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "renderer/gpu/atlas.h"
#include "renderer/gpu/egl.h"

// The glyph atlas on a real GL context: tiles, kinds, texture sizes, the upload queue and
// slot reuse, with textures read back after the upload flush.
namespace {

using namespace quillon::renderer;
namespace uikit = quillon::uikit;

// Font and size are fixed, so two calls with the same arguments make the same key, which the
// lookup and removal tests depend on.
uikit::RenderGlyphParams glyph(std::uint32_t id, bool emoji = false, bool subpixel = false) {
    uikit::RenderGlyphParams g;
    g.font_id = 1;
    g.glyph_id = id;
    g.font_size = 14;
    g.is_emoji = emoji;
    g.subpixel_rendering = subpixel;
    return g;
}

// The builder captures its arguments by value and copies `bytes` on each run, so it can outlive
// the call and run more than once. `calls` is captured as a pointer: the counter must outlive the
// builder. `bytes` has to hold w * h bytes for a coverage tile and four times that for a colour
// one.
uikit::AtlasTileBuilder image(std::int32_t w, std::int32_t h, std::vector<std::uint8_t> bytes, int* calls = nullptr) {
    return [=]() -> std::expected<std::optional<uikit::GlyphImage>, std::string> {
        if (calls) ++*calls;
        return uikit::GlyphImage{{w, h}, bytes};
    };
}

// For tests that look at places and sizes rather than pixels. Tiles of the polychrome and subpixel
// kinds need 4 bytes per texel; the default of 1 suits monochrome ones.
uikit::AtlasTileBuilder blank(std::int32_t w, std::int32_t h, int bytes_per_texel = 1) {
    return image(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * bytes_per_texel), 0x7f));
}

// Gives each test a context of its own and turns any GL error counted during the test into a
// failure. Atlases are locals of the test bodies, so they are destroyed before TearDown runs,
// while the context is still alive.
struct AtlasTest : ::testing::Test {
    // A fatal assertion here makes gtest skip the test body, so the tests can use GL without
    // checking `context` first.
    void SetUp() override {
        auto instance = EglInstance::surfaceless();
        ASSERT_TRUE(instance) << instance.error();
        FboSurface probe;
        auto made = new_gpu_context(*instance, probe, {}, false);
        ASSERT_TRUE(made) << made.error().full_text();
        context = std::make_shared<GpuContext>(std::move(*made));
    }
    void TearDown() override {
        // Null when SetUp stopped early; there is no error count to read then.
        if (context) {
            EXPECT_EQ(context->error_state->error_count(), 0u);
        }
    }

    // The texture's texels in a rectangle, as RGBA bytes row by row from the top.
    std::vector<std::uint8_t> read(unsigned texture, AtlasBounds b) {
        // A single-channel texture reads back as red with green and blue 0 and alpha 255, which is
        // why callers step through the result four bytes at a time and keep the first. Rows are
        // not flipped: the first row returned is the one at b.origin.y.
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(b.size.width * b.size.height * 4));
        // Makes the rows tight, as `out` is sized for. With an alignment of 8, a row of 3 texels
        // would take 16 bytes instead of 12 and the read would run past the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(b.origin.x, b.origin.y, b.size.width, b.size.height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        // The default framebuffer is bound afterwards, not whichever one was bound before the
        // call.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
        return out;
    }

    std::shared_ptr<GpuContext> context;
};

TEST_F(AtlasTest, BuildsAKeyOnceAndAsksAgainWhenTheBuilderHadNothing) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    int calls = 0;
    auto first = atlas.get_or_insert_with(glyph(1), image(2, 2, {1, 2, 3, 4}, &calls));
    auto second = atlas.get_or_insert_with(glyph(1), image(2, 2, {1, 2, 3, 4}, &calls));
    // The result has two layers: the outer one fails when the builder reports an error, the inner
    // one is empty when it had no image. Both must hold before a tile can be read.
    ASSERT_TRUE(first && *first && second && *second);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ((*first)->tile_id, (*second)->tile_id);
    EXPECT_EQ(atlas.pending_uploads().size(), 1u);

    int empty_calls = 0;
    uikit::AtlasTileBuilder nothing = [&]() -> std::expected<std::optional<uikit::GlyphImage>, std::string> {
        ++empty_calls;
        return std::nullopt;
    };
    // An empty answer is not an error and is not remembered, so the second request for the same
    // key runs the builder again.
    for (int i = 0; i < 2; ++i) {
        auto none = atlas.get_or_insert_with(glyph(2), nothing);
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none);
    }
    EXPECT_EQ(empty_calls, 2);

    uikit::AtlasTileBuilder failing = []() -> std::expected<std::optional<uikit::GlyphImage>, std::string> {
        return std::unexpected(std::string("font file vanished"));
    };
    // The builder's own message comes back to the caller unchanged.
    auto failed = atlas.get_or_insert_with(glyph(3), failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "font file vanished");
}

TEST_F(AtlasTest, TileKindsFollowTheKey) {
    // The first row sets both flags: emoji wins over subpixel, so a colour glyph goes to the
    // polychrome textures even when subpixel rendering is asked for.
    struct Case {
        uikit::AtlasKey key;
        AtlasTextureKind kind;
    } cases[] = {
        {glyph(1, true, true), AtlasTextureKind::Polychrome},
        {glyph(1, false, true), AtlasTextureKind::Subpixel},
        {glyph(1), AtlasTextureKind::Monochrome},
        {uikit::SvgTileKey{"icons/folder.svg", 16, 16}, AtlasTextureKind::Monochrome},
        {uikit::ImageTileKey{7, 0}, AtlasTextureKind::Polychrome},
    };
    for (const Case& c : cases) EXPECT_EQ(tile_kind(c.key), c.kind) << c.key.index();

    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    // A subpixel tile carries four bytes per texel, hence 2 * 2 * 4 bytes here, although it holds
    // coverage and not colour.
    auto tile = atlas.get_or_insert_with(glyph(9, false, true), blank(2, 2, 4));
    ASSERT_TRUE(tile && *tile);
    EXPECT_EQ((*tile)->texture_id.kind, static_cast<std::uint32_t>(AtlasTextureKind::Subpixel));
}

TEST_F(AtlasTest, TextureSizeFollowsLargeTilesUpToTheLimit) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    // Wider than the 512 px a first texture otherwise has, so the texture takes the tile's width,
    // 2000. Its height stays apart from that: 10 rows fit in the 64 the GL texture starts with.
    auto wide = atlas.get_or_insert_with(uikit::SvgTileKey{"wide", 2000, 10}, blank(2000, 10));
    ASSERT_TRUE(wide && *wide);
    // 9000 is past the limit of 8192 given to the constructor, so no texture could hold the tile
    // and the request fails.
    auto too_wide = atlas.get_or_insert_with(uikit::SvgTileKey{"too wide", 9000, 10}, blank(9000, 10));
    ASSERT_FALSE(too_wide);
    EXPECT_EQ(too_wide.error(), "failed to allocate");
    // A side of 0 is an error too, unlike a builder that has no image, which gives an empty
    // result.
    auto empty = atlas.get_or_insert_with(uikit::SvgTileKey{"empty", 0, 10}, blank(0, 10));
    ASSERT_FALSE(empty);
    // Neither failed request left a texture behind; the one counted is the wide tile's.
    EXPECT_EQ(atlas.texture_count(AtlasTextureKind::Monochrome), 1u);

    atlas.flush_uploads();
    auto texture = atlas.texture((*wide)->texture_id);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 2000);
    EXPECT_EQ(texture->height, 64) << "the GL texture holds the rows its tiles take";
    EXPECT_EQ(texture->format, TextureFormat::R8Unorm);
}

TEST_F(AtlasTest, TheFirstTextureOfAKindIsSmallAndLaterOnesLarger) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    // This small tile is what pushes the tall one out: 510 rows would fit in an empty texture of
    // 512, but not in the 508 or fewer left below 4 used rows.
    auto first = atlas.get_or_insert_with(glyph(1), blank(4, 4));
    auto colour = atlas.get_or_insert_with(uikit::ImageTileKey{1, 0}, image(1, 1, {1, 2, 3, 4}));
    // Too tall for what is left of the first texture.
    auto tall = atlas.get_or_insert_with(uikit::SvgTileKey{"tall", 10, 510}, blank(10, 510));
    ASSERT_TRUE(first && *first && colour && *colour && tall && *tall);
    atlas.flush_uploads();
    // Dereferences the lookup unchecked, so it is called after the flush, with ids of tiles that
    // are still in the atlas.
    auto side = [&](const AtlasTile& tile) { return atlas.texture(tile.texture_id)->width; };
    EXPECT_EQ(side(**first), 512);
    EXPECT_EQ(side(**colour), 512) << "each kind starts small";
    EXPECT_NE((*tall)->texture_id, (*first)->texture_id);
    EXPECT_EQ(side(**tall), 1024);
}

TEST_F(AtlasTest, ColourBytesAreSwappedOnlyForRgbaTextures) {
    for (TextureFormat format : {TextureFormat::Rgba8Unorm, TextureFormat::Bgra8Unorm}) {
        GlyphAtlas atlas(format, 8192);
        ASSERT_TRUE(atlas.get_or_insert_with(uikit::ImageTileKey{1, 0}, image(1, 1, {1, 2, 3, 4})));
        // The same four bytes as the colour tile, here as four texels of coverage, so a swap
        // applied to every upload alike would show up as {3, 2, 1, 4}.
        ASSERT_TRUE(atlas.get_or_insert_with(glyph(1), image(4, 1, {1, 2, 3, 4})));
        auto uploads = atlas.pending_uploads();
        ASSERT_EQ(uploads.size(), 2u);
        // Builders deliver colour as BGRA. For an RGBA texture the first and third byte of a texel
        // trade places, 1, 2, 3, 4 becoming 3, 2, 1, 4; a BGRA texture takes the bytes as they
        // are. Uploads are queued in the order of the requests, so the colour tile is at index 0.
        std::vector<std::uint8_t> want_colour = format == TextureFormat::Rgba8Unorm
                                                    ? std::vector<std::uint8_t>{3, 2, 1, 4}
                                                    : std::vector<std::uint8_t>{1, 2, 3, 4};
        EXPECT_EQ(uploads[0].bytes, want_colour);
        EXPECT_EQ(uploads[1].bytes, (std::vector<std::uint8_t>{1, 2, 3, 4})) << "coverage is never swapped";
    }
}

TEST_F(AtlasTest, UploadedTilesReadBackIntact) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    // Rows of 3 bytes are deliberate test data: GL's default unpack alignment of 4 would skip a
    // byte after each row and shift the second and third.
    auto mono = atlas.get_or_insert_with(glyph(1), image(3, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90}));
    auto colour = atlas.get_or_insert_with(uikit::ImageTileKey{1, 0}, image(1, 2, {1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(mono && *mono && colour && *colour);
    atlas.flush_uploads();
    EXPECT_TRUE(atlas.pending_uploads().empty());

    auto texels = read(atlas.texture((*mono)->texture_id)->texture, (*mono)->bounds);
    std::vector<std::uint8_t> red;
    for (std::size_t i = 0; i < texels.size(); i += 4) red.push_back(texels[i]);
    EXPECT_EQ(red, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60, 70, 80, 90}));

    // Both texels come back swapped one by one: 1, 2, 3, 4 as 3, 2, 1, 4 and 5, 6, 7, 8 as 7, 6,
    // 5, 8.
    EXPECT_EQ(read(atlas.texture((*colour)->texture_id)->texture, (*colour)->bounds),
              (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

// A software rasteriser keeps every texel of a texture resident: the GL texture holds the
// top rows its tiles take, with a blank row below them, and doubles when tiles go lower,
// its tiles keeping their texels and places. A texture of a height no power of two is whole.
TEST_F(AtlasTest, ATextureHoldsTheRowsItsTilesTakeAndGrowsKeepingTheirTexels) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    const std::vector<std::uint8_t> first_texels = {10, 20, 30, 40, 50, 60};
    auto first = atlas.get_or_insert_with(glyph(1), image(3, 2, first_texels));
    auto colour = atlas.get_or_insert_with(uikit::ImageTileKey{1, 0}, image(1, 1, {1, 2, 3, 4}));
    ASSERT_TRUE(first && *first && colour && *colour);
    atlas.flush_uploads();
    // A snapshot from before the growth; its height and serial are compared with those of a second
    // lookup further down.
    const auto small = atlas.texture((*first)->texture_id);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 512);
    EXPECT_EQ(small->height, 64);
    EXPECT_EQ(atlas.texture((*colour)->texture_id)->height, 64);

    // Rows 4 to 63: a tile down to the last row asks for the blank row below it too.
    auto lower = atlas.get_or_insert_with(glyph(2), image(2, 60, std::vector<std::uint8_t>(120, 99)));
    ASSERT_TRUE(lower && *lower);
    EXPECT_EQ((*lower)->texture_id, (*first)->texture_id) << "the same texture takes it";
    EXPECT_EQ((*lower)->bounds.origin.y + (*lower)->bounds.size.height, 64);
    atlas.flush_uploads();
    // Growing keeps the tile's texture_id but changes what it resolves to, so the texture has to
    // be looked up again after a flush.
    const auto grown = atlas.texture((*first)->texture_id);
    ASSERT_TRUE(grown);
    // The tiles take 4 + 60 = 64 rows and the blank row below makes 65, one more than the texture
    // has, so it doubles from 64 to 128.
    EXPECT_EQ(grown->height, 128);
    EXPECT_GT(grown->serial, small->serial) << "frames take the grown texture by its new serial";
    std::vector<std::uint8_t> red;
    // The first tile was uploaded before the growth, so its texels can only be right if they were
    // carried over; the lower one arrives with the flush that grew the texture.
    for (const auto& [tile, want] : {std::pair{**first, first_texels}, {**lower, std::vector<std::uint8_t>(120, 99)}}) {
        red.clear();
        const std::vector<std::uint8_t> texels = read(grown->texture, tile.bounds);
        for (std::size_t i = 0; i < texels.size(); i += 4) red.push_back(texels[i]);
        EXPECT_EQ(red, want);
    }
    // The half that growth added: 64 rows across the full 512 px, starting right below the last
    // tile.
    const std::vector<std::uint8_t> below = read(grown->texture, {{0, 64}, {512, 64}});
    for (std::size_t i = 0; i < below.size(); i += 4)
        ASSERT_EQ(below[i], 0) << "the rows below the tiles are blank, as in a whole texture";

    // Too tall for the first texture: the next one is as tall as the tile.
    auto tallest = atlas.get_or_insert_with(uikit::SvgTileKey{"tall", 10, 1100}, blank(10, 1100));
    ASSERT_TRUE(tallest && *tallest);
    atlas.flush_uploads();
    // Above the 1024 of an ordinary later texture, so the tile sets the height. As 1100 is no
    // power of two, the texture is made whole at once and does not start at 64 rows.
    EXPECT_EQ(atlas.texture((*tallest)->texture_id)->height, 1100);
}

TEST_F(AtlasTest, RemovingTheLastTileFreesTheSlotForTheNextTexture) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    auto only = atlas.get_or_insert_with(glyph(1), blank(4, 4));
    ASSERT_TRUE(only && *only);
    atlas.flush_uploads();
    // Taken now because the id stops resolving once the texture's last tile is removed; its serial
    // is needed for the comparison near the end.
    auto old = atlas.texture((*only)->texture_id);
    ASSERT_TRUE(old);

    ASSERT_TRUE(atlas.get_or_insert_with(glyph(2), blank(4, 4)));
    atlas.remove(glyph(2));
    // The upload still queued is that of glyph 2, just removed: uploads are dropped together with
    // their texture, not tile by tile, and glyph 1 keeps the texture alive.
    EXPECT_EQ(atlas.pending_uploads().size(), 1u) << "the texture still lives";
    atlas.remove(glyph(1));
    EXPECT_TRUE(atlas.pending_uploads().empty());
    atlas.remove(glyph(1));  // unknown by now: nothing happens
    EXPECT_EQ(atlas.texture_count(AtlasTextureKind::Monochrome), 0u);
    // The id of a freed texture finds nothing until another texture takes the slot.
    EXPECT_FALSE(atlas.texture((*only)->texture_id));

    auto pending_then_removed = atlas.get_or_insert_with(glyph(3), blank(2, 2));
    ASSERT_TRUE(pending_then_removed && *pending_then_removed);
    EXPECT_EQ((*pending_then_removed)->texture_id, (*only)->texture_id) << "the freed slot is reused";
    EXPECT_EQ(atlas.pending_uploads().size(), 1u);
    atlas.remove(glyph(3));
    EXPECT_TRUE(atlas.pending_uploads().empty());

    auto next = atlas.get_or_insert_with(glyph(4), blank(2, 2));
    ASSERT_TRUE(next && *next);
    atlas.flush_uploads();
    auto fresh = atlas.texture((*next)->texture_id);
    ASSERT_TRUE(fresh);
    // Equal ids do not mean the same texture: the slot has had three by now. The serial, which
    // only rises here, tells them apart.
    EXPECT_EQ((*next)->texture_id, (*only)->texture_id);
    EXPECT_GT(fresh->serial, old->serial);
    // A tile of the slot's new texture is numbered past every earlier one: a record that
    // names a tile names the same pixels for as long as the atlas lives.
    EXPECT_GT((*pending_then_removed)->tile_id, (*only)->tile_id);
    EXPECT_GT((*next)->tile_id, (*pending_then_removed)->tile_id);
    atlas.clear();
    // Clearing frees the slots but does not restart the tile numbers, so glyph 1 gets a higher
    // tile_id than it had at first.
    auto after_clear = atlas.get_or_insert_with(glyph(1), blank(4, 4));
    ASSERT_TRUE(after_clear && *after_clear);
    EXPECT_EQ((*after_clear)->texture_id, (*only)->texture_id);
    EXPECT_GT((*after_clear)->tile_id, (*next)->tile_id);
}

TEST_F(AtlasTest, RemovingOneOfSeveralTilesKeepsTheTexture) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    auto a = atlas.get_or_insert_with(glyph(1), blank(5, 7));
    auto b = atlas.get_or_insert_with(glyph(2), blank(3, 3));
    ASSERT_TRUE(a && *a && b && *b);
    EXPECT_EQ((*a)->bounds.size.width, 5);
    EXPECT_EQ((*a)->bounds.size.height, 7) << "the requested size, not the packer's rounded one";
    EXPECT_EQ((*a)->padding, 0u);
    atlas.remove(glyph(1));
    EXPECT_EQ(atlas.texture_count(AtlasTextureKind::Monochrome), 1u);
    auto uploads = atlas.pending_uploads();
    EXPECT_EQ(uploads.size(), 2u) << "uploads of the texture stay while it has tiles";

    // The freed rectangle is used again.
    auto c = atlas.get_or_insert_with(glyph(3), blank(5, 7));
    // The same size as the tile removed above, so it fits the gap exactly and must land on the
    // same origin rather than beside glyph 2.
    ASSERT_TRUE(c && *c);
    EXPECT_EQ((*c)->bounds.origin, (*a)->bounds.origin);
}

TEST_F(AtlasTest, ClearAndDeviceResetForgetEverything) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    int calls = 0;
    ASSERT_TRUE(atlas.get_or_insert_with(glyph(1), image(1, 1, {9}, &calls)));
    atlas.flush_uploads();
    atlas.clear();
    EXPECT_EQ(atlas.texture_count(AtlasTextureKind::Monochrome), 0u);
    ASSERT_TRUE(atlas.get_or_insert_with(glyph(1), image(1, 1, {9}, &calls)));
    // The second run shows that clearing forgot the key: a tile still known would have been
    // returned without calling the builder.
    EXPECT_EQ(calls, 2);
    atlas.flush_uploads();

    atlas.reset_for_new_device(TextureFormat::Bgra8Unorm, 4096);
    EXPECT_EQ(atlas.color_format(), TextureFormat::Bgra8Unorm);
    EXPECT_TRUE(atlas.pending_uploads().empty());
    // 5000 would fit the first limit of 8192 but not the 4096 set by the reset, so the failure
    // shows that the new limit is in force.
    auto big = atlas.get_or_insert_with(uikit::ImageTileKey{1, 0}, blank(5000, 1, 4));
    ASSERT_FALSE(big);
}

// A window whose frames are drawn on another thread holds what painting the next frame
// queues until that frame is handed over: the frame being drawn keeps its pixels.
TEST_F(AtlasTest, WhileHeldATileOverAFreedOneWaitsForTheSeal) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    atlas.hold_uploads_until_sealed();
    auto drawn = atlas.get_or_insert_with(glyph(1), image(1, 1, {11}));
    // Keeps the texture from emptying when glyph 1 is removed below. Without it the new tile would
    // go to another texture and could not lie over the old one.
    ASSERT_TRUE(atlas.get_or_insert_with(glyph(9), image(1, 1, {99})));
    ASSERT_TRUE(drawn && *drawn);
    atlas.flush_uploads();
    EXPECT_EQ(atlas.pending_uploads().size(), 2u) << "nothing was sealed";
    // The seal releases what was queued before it; the flush that follows is what writes it.
    atlas.seal();
    atlas.flush_uploads();
    EXPECT_TRUE(atlas.pending_uploads().empty());

    atlas.remove(glyph(1));
    auto next = atlas.get_or_insert_with(glyph(2), image(1, 1, {22}));
    ASSERT_TRUE(next && *next);
    // The rest of the test means something only if the new tile took the freed rectangle, so this
    // is asserted and stops the test otherwise.
    ASSERT_EQ((*next)->bounds.origin, (*drawn)->bounds.origin);
    atlas.flush_uploads();
    const unsigned texture = atlas.texture((*drawn)->texture_id)->texture;
    EXPECT_EQ(read(texture, (*drawn)->bounds)[0], 11) << "the frame being drawn still finds its tile";
    atlas.seal();
    // Same texture, same rectangle: after the seal this flush replaces the 11 with 22.
    atlas.flush_uploads();
    EXPECT_EQ(read(texture, (*next)->bounds)[0], 22);
}

TEST_F(AtlasTest, WhileHeldAnEmptiedTextureLastsUntilTheSealAndTakesNoNewTiles) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    atlas.hold_uploads_until_sealed();
    // The only tile in its texture, so removing it empties the texture, unlike in the test above.
    auto drawn = atlas.get_or_insert_with(glyph(1), image(1, 1, {11}));
    ASSERT_TRUE(drawn && *drawn);
    atlas.seal();
    atlas.flush_uploads();
    const auto before = atlas.texture((*drawn)->texture_id);
    ASSERT_TRUE(before);

    atlas.remove(glyph(1));
    auto next = atlas.get_or_insert_with(glyph(2), image(1, 1, {22}));
    ASSERT_TRUE(next && *next);
    // When uploads are not held, a freed slot is reused at once. Here the emptied texture still
    // belongs to the frame being drawn, so the new tile goes to a second one.
    EXPECT_NE((*next)->texture_id, (*drawn)->texture_id);
    atlas.flush_uploads();
    const auto kept = atlas.texture((*drawn)->texture_id);
    ASSERT_TRUE(kept);
    // The same serial shows that it is the same texture, not a new one under the old id.
    EXPECT_EQ(kept->serial, before->serial);
    EXPECT_EQ(read(kept->texture, (*drawn)->bounds)[0], 11);

    atlas.seal();
    atlas.flush_uploads();
    // The removal was queued like the uploads: it takes effect with the flush after the seal, and
    // one texture, the new tile's, remains.
    EXPECT_FALSE(atlas.texture((*drawn)->texture_id));
    EXPECT_EQ(atlas.texture_count(AtlasTextureKind::Monochrome), 1u);
    EXPECT_EQ(read(atlas.texture((*next)->texture_id)->texture, (*next)->bounds)[0], 22);
}

// The drawing thread writes textures with the atlas unlocked while painting goes on:
// tiles added, removed and cleared meanwhile still read back their own pixels.
TEST_F(AtlasTest, TilesPaintedWhileAFlushWritesReadBackTheirOwnPixels) {
    GlyphAtlas atlas(TextureFormat::Rgba8Unorm, 8192);
    atlas.hold_uploads_until_sealed();
    // Runs from 1 to 251 and is never 0, so a blank texel cannot pass for a tile's: id 250 gives
    // 251 and id 251 gives 1 again.
    const auto shade = [](std::uint32_t id) { return static_cast<std::uint8_t>(id % 251 + 1); };
    // Needs no lock: the painter alone touches it while it runs, and this thread reads it after
    // join().
    std::map<std::uint32_t, AtlasTile> kept;
    std::atomic<bool> painting = true;
    // Paints without flushing, since the GL context is current on the test's own thread, which
    // does the flushing meanwhile.
    std::thread painter([&] {
        std::uint32_t next = 1;
        for (int round = 0; round < 300; ++round) {
            // Clears in rounds 39, 79 and so on up to 279. With 12 tiles added and 6 removed per
            // round, the 21 rounds from 279 to 299 leave 126 tiles to check if every request
            // succeeds.
            if (round % 40 == 39) {
                atlas.clear();
                kept.clear();
            }
            // `next` goes on across rounds and clears, so a key is never asked for twice and each
            // request builds a new tile.
            for (int i = 0; i < 12; ++i, ++next) {
                auto tile =
                    atlas.get_or_insert_with(glyph(next), image(6, 5, std::vector<std::uint8_t>(30, shade(next))));
                if (tile && *tile) kept.emplace(next, **tile);
            }
            for (int i = 0; i < 6 && !kept.empty(); ++i) {
                // Spreads the removals over old and new tiles, so that gaps open in textures a
                // flush may be writing. The modulo keeps the index in range, and the loop
                // condition rules out a size of 0.
                const auto gone = std::next(kept.begin(), static_cast<long>((round * 7 + i * 3) % kept.size()));
                atlas.remove(glyph(gone->first));
                kept.erase(gone);
            }
            atlas.seal();
        }
        painting = false;
    });
    while (painting) atlas.flush_uploads();
    // The loop can end before a flush has picked up the painter's last seal, so everything left is
    // sealed and flushed once more before the textures are read.
    painter.join();
    atlas.seal();
    atlas.flush_uploads();

    ASSERT_FALSE(kept.empty());
    for (const auto& [id, tile] : kept) {
        const auto texture = atlas.texture(tile.texture_id);
        ASSERT_TRUE(texture) << id;
        const std::vector<std::uint8_t> texels = read(texture->texture, tile.bounds);
        for (std::size_t i = 0; i < texels.size(); i += 4) ASSERT_EQ(texels[i], shade(id)) << id;
    }
}

TEST(ShelfPacker, FillsRowsAndGivesBackEmptiedOnes) {
    ShelfPacker packer(16, 16);
    // Heights are rounded up for the rows: 5 becomes 8, so the tile of height 8 joins it, and 10 +
    // 6 fills the width of 16. The third finds no room there and opens the next row at y = 8.
    auto a = packer.allocate(10, 5);
    auto b = packer.allocate(6, 8);
    auto c = packer.allocate(7, 8);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->y, 0);
    EXPECT_EQ(b->y, 0) << "rows of one rounded height share";
    EXPECT_EQ(b->x, 10);
    EXPECT_EQ(c->y, 8);
    EXPECT_FALSE(packer.allocate(17, 1));
    EXPECT_FALSE(packer.allocate(16, 9)) << "only 8 rows left";
    // The third tile was alone in its row, so the whole row comes free. A request 16 wide and 8
    // high fits only if the row is given back entire, not just the 7 px the tile took.
    packer.deallocate(c->id);
    auto d = packer.allocate(16, 8);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->y, 8);
}

}  // namespace
