#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "renderer/gpu/atlas.h"
#include "renderer/text/text_system.h"
#include "uikit/text/platform_text.h"

// The renderer's text system and glyph atlas as the UI layer asks for them.
namespace quillon::renderer {

// The layer's glyph request in the text system's terms.
GlyphRenderRequest glyph_request(const uikit::RenderGlyphParams& params);

// Adapts the shared `TextSystem` to the layer's text-system interface.
class LayerTextSystem final : public uikit::PlatformTextSystem {
public:
    explicit LayerTextSystem(std::shared_ptr<TextSystem> text) : text_(std::move(text)) {}
    // Registers `fonts` (static memory) on a thread of its own, so that decoding them
    // overlaps the rest of the program's start; every operation waits for them first.
    LayerTextSystem(std::shared_ptr<TextSystem> text, std::vector<std::span<const std::uint8_t>> fonts);
    ~LayerTextSystem() override;
    LayerTextSystem(const LayerTextSystem&) = delete;
    LayerTextSystem& operator=(const LayerTextSystem&) = delete;

    TextSystem& text_system() { return text(); }

    std::expected<void, uikit::TextError> add_fonts(std::span<const std::span<const std::uint8_t>> fonts) override;
    std::vector<std::string> all_font_names() override;
    std::expected<uikit::FontId, uikit::TextError> resolve_font(const uikit::Font& font) override;
    void prewarm(std::span<const uikit::FontId> fonts) override;
    uikit::FontMetrics font_metrics(uikit::FontId font) override;
    std::expected<uikit::Bounds<float>, uikit::TextError> typographic_bounds(uikit::FontId font,
                                                                             uikit::GlyphId glyph) override;
    std::expected<uikit::Size<float>, uikit::TextError> advance(uikit::FontId font, uikit::GlyphId glyph) override;
    std::optional<uikit::GlyphId> glyph_for_char(uikit::FontId font, char32_t c) override;
    std::expected<uikit::RasterBounds, uikit::TextError> glyph_raster_bounds(
        const uikit::RenderGlyphParams& params) override;
    std::expected<uikit::GlyphImage, uikit::TextError> rasterize_glyph(const uikit::RenderGlyphParams& params,
                                                                       const uikit::RasterBounds& bounds) override;
    uikit::LineLayout layout_line(std::string_view text, float font_size,
                                  std::span<const uikit::FontRun> runs) override;
    uikit::TextRenderingMode rendering_mode(uikit::FontId font, float font_size) override;
    std::uint8_t glyph_dilation(uikit::Rgba color) override;
    void on_missing_glyphs(std::function<void(std::vector<std::string>)> handler) override;

private:
    // The text system once the fonts given at construction are in.
    TextSystem& text();

    std::shared_ptr<TextSystem> text_;
    std::atomic<bool> fonts_loaded_{true};
    std::mutex loader_mutex_;
    std::thread loader_;
};

// Adapts a window's `GlyphAtlas` to the layer's atlas interface.
class LayerAtlas final : public uikit::PlatformAtlas {
public:
    explicit LayerAtlas(std::shared_ptr<GlyphAtlas> atlas) : atlas_(std::move(atlas)) {}
    const std::shared_ptr<GlyphAtlas>& atlas() const { return atlas_; }

    std::expected<std::optional<uikit::scene::AtlasTile>, std::string> get_or_insert_with(
        const uikit::AtlasKey& key, const uikit::AtlasTileBuilder& build) override;
    void remove(const uikit::AtlasKey& key) override;

private:
    std::shared_ptr<GlyphAtlas> atlas_;
};

}  // namespace quillon::renderer
