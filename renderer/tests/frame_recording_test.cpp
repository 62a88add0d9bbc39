/*
 * Checks a recording renderer factory by driving a window through it and reading back the binary
 * file it leaves. The wrapped renderers draw nothing and stay reachable through raw pointers, so
 * the test can compare what reached them with what was written. All window work happens in an
 * inner block, because the file is complete only once the renderers are destroyed. The reading
 * half then consumes the file strictly front to back, so its reads must follow the order of the
 * calls made in that block.
 */
#include "renderer/window/frame_recording.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

#include "fs/tests/support/fs_test_support.h"
#include "renderer/gpu/atlas.h"

namespace {

using namespace quillon;
namespace scene = uikit::scene;
using renderer::RecordedEvent;

// Made renderers that draw nothing, each noted so that the test can look at what reached it.
uikit::RendererFactory null_renderers(std::vector<uikit::NullRenderer*>& made) {
    // The vector is captured by reference and must outlive the factory. The pointers put in it
    // don't own anything: each dangles once the window holding its renderer is destroyed.
    return [&made](uikit::RendererRequest) -> std::expected<std::unique_ptr<uikit::WindowRenderer>, std::string> {
        auto renderer = std::make_unique<uikit::NullRenderer>();
        made.push_back(renderer.get());
        return renderer;
    };
}

uikit::RendererRequest request(uikit::Size<float> size, bool transparent) {
    uikit::RendererRequest r;
    r.device_size = size;
    r.transparent = transparent;
    return r;
}

// Reads the file's fields in order, failing the test past its end.
class Fields {
public:
    explicit Fields(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
    }
    // T must be trivially copyable, since its bytes are copied straight in. The copy also copes
    // with unaligned fields: the header takes 8 + 10 × 4 = 48 bytes and the first event one more,
    // so the float after it starts at offset 49.
    template <typename T>
    T next() {
        T v{};
        EXPECT_LE(at_ + sizeof v, bytes_.size());
        if (at_ + sizeof v <= bytes_.size()) std::memcpy(&v, bytes_.data() + at_, sizeof v);
        // The position advances even when the read failed, so one short read makes the later ones
        // fail too and at_end() stays false.
        at_ += sizeof v;
        return v;
    }
    RecordedEvent event() { return static_cast<RecordedEvent>(next<std::uint8_t>()); }
    bool at_end() const { return at_ == bytes_.size(); }

private:
    std::vector<char> bytes_;
    std::size_t at_ = 0;
};

// The builder holds its own size and fill but counts through the caller's variable, which must
// outlive it. Pixels take one byte each, so a 2 × 3 image has 6.
uikit::AtlasTileBuilder image_of(int width, int height, std::uint8_t fill, int& builds) {
    return [=, &builds]() -> std::expected<std::optional<uikit::GlyphImage>, std::string> {
        ++builds;
        return uikit::GlyphImage{{width, height}, std::vector<std::uint8_t>(width * height, fill)};
    };
}

// The first window's renderer writes, in the order they come, its size and transparency,
// each tile built (not those found), each key taken away and each scene as drawn; what it
// is handed still reaches the renderer it wraps, and a later window writes nothing.
TEST(FrameRecording, WritesTheFirstWindowsEventsInOrderAndPassesThemOn) {
    fs::testing::TempDir dir;
    const auto path = dir / "frames";
    std::vector<uikit::NullRenderer*> made;
    auto factory = renderer::recording_renderer_factory(null_renderers(made), path);
    scene::Scene handed;  // as the wrapped renderer was handed it
    {
        auto first = factory(request({1100, 720}, true));
        auto second = factory(request({300, 200}, false));
        ASSERT_TRUE(first && second);
        ASSERT_EQ(made.size(), 2u);
        uikit::WindowRenderer& window = **first;

        const uikit::AtlasKey glyph = uikit::RenderGlyphParams{.font_id = 3, .glyph_id = 41, .font_size = 13};
        const uikit::AtlasKey svg = uikit::SvgTileKey{"icons/folder.svg", 16, 16};
        int builds = 0;
        auto tile = window.sprite_atlas()->get_or_insert_with(glyph, image_of(2, 3, 7, builds));
        ASSERT_TRUE(tile && *tile);
        // The different fill, 9, would show up in the file if this builder ran. The count of 2
        // below and the 7s read back rule that out.
        EXPECT_TRUE(window.sprite_atlas()->get_or_insert_with(glyph, image_of(2, 3, 9, builds)));  // found
        EXPECT_TRUE(window.sprite_atlas()->get_or_insert_with(svg, image_of(1, 1, 5, builds)));
        EXPECT_EQ(builds, 2);
        window.sprite_atlas()->remove(glyph);
        EXPECT_FALSE(made[0]->atlas().contains(glyph));
        window.resize({1000, 700});

        scene::Scene drawn;
        drawn.clear({1000, 700});
        scene::Quad quad;
        quad.bounds = {{10, 10}, {50, 20}};
        quad.content_mask = {{0, 0}, {1000, 700}};
        quad.background = scene::Background::solid_color({0.5f, 0.5f, 0.5f, 1});
        drawn.insert(quad);
        scene::MonochromeSprite sprite;
        sprite.tile = **tile;
        sprite.bounds = {{20, 12}, {2, 3}};
        sprite.content_mask = quad.content_mask;
        drawn.insert(sprite);
        drawn.finish();
        EXPECT_TRUE(window.draw(drawn));
        EXPECT_EQ(made[0]->frames(), 1u);
        // Taken here because made[0] points to a renderer that dies at the end of this block.
        handed = made[0]->last_scene();
        (*second)->resize({10, 10});
    }  // the renderers close the file

    Fields file(path);
    char magic[8];
    for (char& c : magic) c = file.next<char>();
    EXPECT_EQ(std::memcmp(magic, renderer::frame_recording_magic, sizeof magic), 0);
    const std::uint32_t sizes[] = {sizeof(scene::Shadow),         sizeof(scene::Quad),
                                   sizeof(scene::Path),           sizeof(scene::PathVertex),
                                   sizeof(scene::Underline),      sizeof(scene::MonochromeSprite),
                                   sizeof(scene::SubpixelSprite), sizeof(scene::PolychromeSprite),
                                   sizeof(scene::Batch),          sizeof(scene::Fingerprint)};
    for (std::uint32_t size : sizes) EXPECT_EQ(file.next<std::uint32_t>(), size);

    EXPECT_EQ(file.event(), RecordedEvent::Size);
    EXPECT_EQ(file.next<float>(), 1100);
    EXPECT_EQ(file.next<float>(), 720);
    EXPECT_EQ(file.event(), RecordedEvent::Transparent);
    EXPECT_EQ(file.next<std::uint8_t>(), 1);
    // The two tiles built: their keys numbered as they came, their kinds and pixels.
    for (auto [key, width, height, fill] : {std::tuple{0u, 2, 3, 7}, {1u, 1, 1, 5}}) {
        EXPECT_EQ(file.event(), RecordedEvent::Tile);
        EXPECT_EQ(file.next<std::uint32_t>(), key);
        EXPECT_EQ(file.next<std::uint32_t>(), static_cast<std::uint32_t>(renderer::AtlasTextureKind::Monochrome));
        // Only the width is compared, which leaves the tile's place in the atlas free to change.
        const auto tile = file.next<scene::AtlasTile>();
        EXPECT_EQ(tile.bounds.size.width, width);
        EXPECT_EQ(file.next<std::int32_t>(), width);
        EXPECT_EQ(file.next<std::int32_t>(), height);
        // A wrong count ends the test here, as the pixel loop would otherwise run into the fields
        // that follow.
        ASSERT_EQ(file.next<std::uint64_t>(), static_cast<std::uint64_t>(width * height));
        for (int i = 0; i < width * height; ++i) EXPECT_EQ(file.next<std::uint8_t>(), fill);
    }
    EXPECT_EQ(file.event(), RecordedEvent::Remove);
    // Key number 0 is the glyph's, given when its tile was built.
    EXPECT_EQ(file.next<std::uint32_t>(), 0u);
    EXPECT_EQ(file.event(), RecordedEvent::Size);
    EXPECT_EQ(file.next<float>(), 1000);
    EXPECT_EQ(file.next<float>(), 700);

    // The scene as drawn: its arrays, batches and fingerprints.
    EXPECT_EQ(file.event(), RecordedEvent::Frame);
    EXPECT_EQ(file.next<float>(), 1000);
    EXPECT_EQ(file.next<float>(), 700);
    // Each array is a 64-bit count followed by the raw records. The comparison covers whole
    // records, padding included. A failed count leaves only this lambda, so the arrays after it
    // are then read from the wrong place.
    auto expect_array = [&](auto records) {
        ASSERT_EQ(file.next<std::uint64_t>(), records.size());
        for (const auto& record : records) {
            const auto read = file.next<std::decay_t<decltype(record)>>();
            EXPECT_EQ(std::memcmp(&read, &record, sizeof record), 0);
        }
    };
    expect_array(handed.shadows());
    expect_array(handed.quads());
    expect_array(handed.paths());
    expect_array(handed.all_path_vertices());
    expect_array(handed.underlines());
    expect_array(handed.monochrome_sprites());
    expect_array(handed.subpixel_sprites());
    expect_array(handed.polychrome_sprites());
    expect_array(handed.batches());
    expect_array(handed.fingerprints());
    // Without these two checks, empty arrays on both sides would pass as equal.
    EXPECT_EQ(handed.quads().size(), 1u);
    EXPECT_EQ(handed.monochrome_sprites().size(), 1u);
    // The second window was resized after the frame was drawn, so an event recorded for it would
    // be left over here.
    EXPECT_TRUE(file.at_end());
}

}  // namespace
