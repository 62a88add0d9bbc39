/*
 * Translates the UI layer's text and atlas calls into the renderer's own types, forwards them to a
 * shared text system and glyph atlas, and converts the results back. Each text operation goes
 * through text(), which first joins the thread that registers the construction fonts, so the first
 * call may block and later ones pay only for an atomic load. Failures keep their message and come
 * back as the layer's error type. Glyph measuring, rasterizing and atlas keys share glyph_request,
 * so all three describe a glyph in the same way.
 */
#include "renderer/window/text_adapter.h"

#include <cmath>

#include "core/sys/thread.h"

namespace quillon::renderer {

// Any field that changes a glyph's pixels has to be copied here, because the result is also the
// atlas key: two glyphs differing only in a field left out would share one tile.
GlyphRenderRequest glyph_request(const uikit::RenderGlyphParams& p) {
    GlyphRenderRequest r;
    r.font_id = p.font_id;
    r.glyph_id = p.glyph_id;
    r.font_size = p.font_size;
    r.scale_factor = p.scale_factor;
    // Only the horizontal subpixel step is carried over; the vertical one is fixed at 0, so a
    // subpixel_x of 2 gives {2, 0}.
    r.subpixel_variant = {p.subpixel_x, 0};
    r.dilation = p.dilation;
    r.is_emoji = p.is_emoji;
    r.subpixel_rendering = p.subpixel_rendering;
    return r;
}

namespace {
uikit::TextError error_of(const renderer::TextError& e) {
    return {e.message};
}
PixelBounds pixel_bounds(const uikit::RasterBounds& b) {
    return {b.origin.x, b.origin.y, b.size.width, b.size.height};
}
}  // namespace

LayerTextSystem::LayerTextSystem(std::shared_ptr<TextSystem> text, std::vector<std::span<const std::uint8_t>> fonts)
    : text_(std::move(text)) {
    // Cleared before the thread starts, since the member's initial value of true would let text()
    // skip the wait.
    fonts_loaded_ = false;
    // The lambda takes text_, as the parameter was already moved from, and holds its own reference
    // to the text system. Copying `fonts` copies only the spans, so the bytes behind them must
    // outlive the load.
    auto spawned = try_spawn_named_thread("font-loader", [text = text_, fonts] { text->load_font_data(fonts); });
    if (spawned) {
        loader_ = std::move(*spawned);
    } else {
        // Without a thread the fonts are loaded here, and the constructor returns only when they
        // are in.
        text_->load_font_data(fonts);
        fonts_loaded_ = true;
    }
}

// Destroying a std::thread that is still joinable ends the program, so a load nobody waited for is
// joined here.
LayerTextSystem::~LayerTextSystem() {
    std::lock_guard lock(loader_mutex_);
    if (loader_.joinable()) loader_.join();
}

// Double-checked wait. The first caller joins the loader under the mutex; callers arriving
// meanwhile block on it, then find the thread no longer joinable and skip the join, which would
// throw a second time. The release store pairs with the acquire load, so a caller that sees true
// also sees the loaded fonts.
TextSystem& LayerTextSystem::text() {
    if (!fonts_loaded_.load(std::memory_order_acquire)) {
        std::lock_guard lock(loader_mutex_);
        if (loader_.joinable()) loader_.join();
        fonts_loaded_.store(true, std::memory_order_release);
    }
    return *text_;
}

// Going through text() registers the construction fonts ahead of these.
std::expected<void, uikit::TextError> LayerTextSystem::add_fonts(std::span<const std::span<const std::uint8_t>> fonts) {
    text().load_font_data(fonts);
    return {};
}

std::vector<std::string> LayerTextSystem::all_font_names() {
    return text().list_font_families();
}

// Features and fallbacks are set only when the font names some; otherwise the descriptor keeps its
// defaults.
std::expected<uikit::FontId, uikit::TextError> LayerTextSystem::resolve_font(const uikit::Font& font) {
    FontDescriptor d;
    d.family = font.family;
    if (!font.features.empty()) {
        auto features = std::make_shared<std::vector<FontFeatureSetting>>();
        for (const auto& f : font.features) features->push_back({f.tag, f.value});
        d.features = std::move(features);
    }
    if (!font.fallbacks.empty()) d.fallbacks = std::make_shared<const std::vector<std::string>>(font.fallbacks);
    d.weight = font.weight;
    // The cast carries the bare number across, so both enums must number their styles alike.
    d.style = static_cast<FontStyle>(font.style);
    auto id = text().resolve_font(d);
    if (!id) return std::unexpected(error_of(id.error()));
    return *id;
}

void LayerTextSystem::prewarm(std::span<const uikit::FontId> fonts) {
    std::vector<FontIndex> ids(fonts.begin(), fonts.end());
    text().prewarm_fonts(ids);
}

uikit::FontMetrics LayerTextSystem::font_metrics(uikit::FontId font) {
    const FontMetrics m = text().metrics_for_font(font);
    uikit::FontMetrics out;
    out.units_per_em = m.units_per_em;
    out.ascent = m.ascent;
    out.descent = m.descent;
    out.line_gap = m.line_gap;
    out.underline_position = m.underline_position;
    out.underline_thickness = m.underline_thickness;
    out.cap_height = m.cap_height;
    out.x_height = m.x_height;
    out.bounding_box = {{m.bounding_box_x, m.bounding_box_y}, {m.bounding_box_width, m.bounding_box_height}};
    return out;
}

std::expected<uikit::Bounds<float>, uikit::TextError> LayerTextSystem::typographic_bounds(uikit::FontId font,
                                                                                          uikit::GlyphId glyph) {
    auto b = text().glyph_extent(font, glyph);
    if (!b) return std::unexpected(error_of(b.error()));
    return uikit::Bounds<float>{{b->x, b->y}, {b->width, b->height}};
}

std::expected<uikit::Size<float>, uikit::TextError> LayerTextSystem::advance(uikit::FontId font, uikit::GlyphId glyph) {
    auto a = text().advance_of_glyph(font, glyph);
    if (!a) return std::unexpected(error_of(a.error()));
    return uikit::Size<float>{a->width, a->height};
}

std::optional<uikit::GlyphId> LayerTextSystem::glyph_for_char(uikit::FontId font, char32_t c) {
    return text().glyph_of_char(font, c);
}

std::expected<uikit::RasterBounds, uikit::TextError> LayerTextSystem::glyph_raster_bounds(
    const uikit::RenderGlyphParams& params) {
    auto b = text().glyph_raster_extent(glyph_request(params));
    if (!b) return std::unexpected(error_of(b.error()));
    return uikit::RasterBounds{{b->x, b->y}, {b->width, b->height}};
}

std::expected<uikit::GlyphImage, uikit::TextError> LayerTextSystem::rasterize_glyph(
    const uikit::RenderGlyphParams& params, const uikit::RasterBounds& bounds) {
    auto pixels = text().render_glyph_image(glyph_request(params), pixel_bounds(bounds));
    if (!pixels) return std::unexpected(error_of(pixels.error()));
    return uikit::GlyphImage{{pixels->width, pixels->height}, std::move(pixels->bytes)};
}

uikit::LineLayout LayerTextSystem::layout_line(std::string_view text, float font_size,
                                               std::span<const uikit::FontRun> runs) {
    std::vector<FontRun> own;
    own.reserve(runs.size());
    for (const auto& r : runs) own.push_back({r.len, r.font_id});
    // `this->` is needed because the parameter `text` hides the method of that name.
    LaidOutLine line = this->text().shape_line(text, font_size, own);
    uikit::LineLayout out;
    out.font_size = line.font_size;
    out.width = line.width;
    out.ascent = line.ascent;
    // The layer gets a line's descent as a distance without sign: -3.5 becomes 3.5. font_metrics,
    // by contrast, passes the sign through unchanged.
    out.descent = std::abs(line.descent);
    out.len = line.len;
    out.runs.reserve(line.runs.size());
    for (const GlyphRun& run : line.runs) {
        uikit::ShapedRun r;
        r.font_id = run.font_id;
        r.glyphs.reserve(run.glyphs.size());
        for (const PlacedGlyph& g : run.glyphs) r.glyphs.push_back({g.id, {g.x, g.y}, g.index, g.is_emoji});
        out.runs.push_back(std::move(r));
    }
    return out;
}

uikit::TextRenderingMode LayerTextSystem::rendering_mode(uikit::FontId font, float font_size) {
    // Only the value 1 selects subpixel rendering; any other number falls back to grayscale.
    return text().text_rendering_mode(font, font_size) == 1 ? uikit::TextRenderingMode::Subpixel
                                                            : uikit::TextRenderingMode::Grayscale;
}

// Packs the color into 32 bits with red in the top byte and alpha in the lowest. Clamping first
// keeps an out-of-range channel from spilling into its neighbours. For example (1, 0.5, 0, 1)
// gives 255, 128, 0, 255, so 0xFF8000FF.
std::uint8_t LayerTextSystem::glyph_dilation(uikit::Rgba color) {
    auto channel = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return text().glyph_dilation((channel(color.r) << 24) | (channel(color.g) << 16) | (channel(color.b) << 8) |
                                 channel(color.a));
}

void LayerTextSystem::on_missing_glyphs(std::function<void(std::vector<std::string>)> handler) {
    // Calling an empty std::function throws, so an empty handler clears the registration instead
    // of being wrapped.
    if (!handler) {
        text().set_missing_glyph_handler(nullptr);
        return;
    }
    text().set_missing_glyph_handler(std::make_shared<const MissingGlyphHandler>(
        [handler = std::move(handler)](std::vector<MissingGrapheme> missing) {
            std::vector<std::string> graphemes;
            // `missing` was received by value, so its strings can be moved out rather than copied.
            for (auto& m : missing) graphemes.push_back(std::move(m.grapheme));
            handler(std::move(graphemes));
        }));
}

namespace {
// Tries the alternatives in turn. The last std::get throws if the key holds anything but an image,
// so a new kind of key needs its own branch before it.
TileKey tile_key(const uikit::AtlasKey& key) {
    if (const auto* glyph = std::get_if<uikit::RenderGlyphParams>(&key)) return glyph_request(*glyph);
    if (const auto* svg = std::get_if<uikit::SvgTileKey>(&key))
        return VectorImageKey{svg->path, svg->width, svg->height};
    const auto& image = std::get<uikit::ImageTileKey>(key);
    return RasterImageKey{image.image_id, image.frame};
}
}  // namespace

std::expected<std::optional<uikit::scene::AtlasTile>, std::string> LayerAtlas::get_or_insert_with(
    const uikit::AtlasKey& key, const uikit::AtlasTileBuilder& build) {
    // The builder's three outcomes stay distinct: an error is passed on, an empty optional means
    // there is no image to store, and an image becomes a tile. The lambda holds `build` by
    // reference, so it must not be kept beyond this call.
    return atlas_->get_or_insert_tile(tile_key(key), [&]() -> std::expected<std::optional<TileImage>, std::string> {
        auto image = build();
        if (!image) return std::unexpected(image.error());
        if (!*image) return std::optional<TileImage>();
        TileImage tile;
        tile.width = (*image)->size.width;
        tile.height = (*image)->size.height;
        tile.bytes = std::move((*image)->bytes);
        return std::optional<TileImage>(std::move(tile));
    });
}

void LayerAtlas::remove(const uikit::AtlasKey& key) {
    // Uses the same key conversion as insertion, which is what lets it find the tile.
    atlas_->remove_tile(tile_key(key));
}

}  // namespace quillon::renderer
