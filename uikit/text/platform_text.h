#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/scene/scene.h"

// What the layer needs of a text system and of a window's sprite atlas, in the layer's own
// records. The renderer implements both; the layer never sees fonts or textures itself.
namespace quillon::uikit {

// A loaded font; given out by `PlatformTextSystem::resolve_font`.
using FontId = std::size_t;
// A glyph's index within its font.
using GlyphId = std::uint32_t;

enum class FontStyle : std::uint8_t { Normal, Italic, Oblique };

struct FontFeature {
    std::string tag;  // "tnum"
    std::uint32_t value = 1;
    friend bool operator==(const FontFeature&, const FontFeature&) = default;
    friend auto operator<=>(const FontFeature&, const FontFeature&) = default;
};

// A font as styles name it: a family with fallbacks, a CSS weight and a style.
struct Font {
    std::string family;
    std::vector<std::string> fallbacks;
    std::vector<FontFeature> features;
    float weight = 400;
    FontStyle style = FontStyle::Normal;
    friend bool operator==(const Font&, const Font&) = default;
    friend auto operator<=>(const Font&, const Font&) = default;
};

// Metrics in font design units; descent is negative below the baseline.
struct FontMetrics {
    std::uint32_t units_per_em = 0;
    float ascent = 0;
    float descent = 0;
    float line_gap = 0;
    float underline_position = 0;
    float underline_thickness = 0;
    float cap_height = 0;
    float x_height = 0;
    Bounds<float> bounding_box;
};

// Where a glyph sits within a device pixel: x in quarters (four horizontal variants).
inline constexpr int subpixel_variants_x = 4;

// One glyph as the atlas keeps it: every field takes part in the key.
struct RenderGlyphParams {
    FontId font_id = 0;
    GlyphId glyph_id = 0;
    float font_size = 0;  // logical px
    float scale_factor = 1;
    std::uint8_t subpixel_x = 0;
    std::uint8_t dilation = 0;
    bool is_emoji = false;
    bool subpixel_rendering = false;
    friend bool operator==(const RenderGlyphParams&, const RenderGlyphParams&) = default;
    friend auto operator<=>(const RenderGlyphParams&, const RenderGlyphParams&) = default;
};

struct RenderGlyphParamsHash {
    std::size_t operator()(const RenderGlyphParams& p) const noexcept;
};

// Device px relative to the glyph's origin on the baseline; y grows downward.
struct RasterBounds {
    Point<std::int32_t> origin;
    Size<std::int32_t> size;
    bool is_empty() const { return size.width <= 0 || size.height <= 0; }
    friend bool operator==(const RasterBounds&, const RasterBounds&) = default;
};

// One stretch of a line's text (`len` bytes) set in one font.
struct FontRun {
    std::size_t len = 0;
    FontId font_id = 0;
};

struct ShapedGlyph {
    GlyphId id = 0;
    Point<float> position;  // logical px from the line's origin on the baseline
    std::size_t index = 0;  // byte offset of the glyph's text
    bool is_emoji = false;
};

struct ShapedRun {
    FontId font_id = 0;
    std::vector<ShapedGlyph> glyphs;
};

// One shaped line in visual order.
struct LineLayout {
    float font_size = 0;
    float width = 0;
    float ascent = 0;
    float descent = 0;  // positive, below the baseline
    std::vector<ShapedRun> runs;
    std::size_t len = 0;
};

// One line of a batch to lay out: `text` in `runs` at `font_size`.
struct LineRequest {
    std::string_view text;
    float font_size = 0;
    std::span<const FontRun> runs;
};

// Grey-scale or per-channel coverage, or colour (emoji).
enum class TextRenderingMode : std::uint8_t { Grayscale, Subpixel };

struct TextError {
    std::string message;
};

// Pixels of a rasterised glyph: 1 byte per pixel (coverage) or 4 (colour), rows of `size.width`.
struct GlyphImage {
    Size<std::int32_t> size;
    std::vector<std::uint8_t> bytes;
};

// The text system the platform provides: fonts, glyphs and line shaping. Shared by every
// window; callable from the main thread.
class PlatformTextSystem {
public:
    virtual ~PlatformTextSystem() = default;

    // Fonts from static memory, in one batch.
    virtual std::expected<void, TextError> add_fonts(std::span<const std::span<const std::uint8_t>> fonts) = 0;
    virtual std::vector<std::string> all_font_names() = 0;
    virtual std::expected<FontId, TextError> resolve_font(const Font& font) = 0;
    virtual void prewarm(std::span<const FontId> fonts) = 0;
    virtual FontMetrics font_metrics(FontId font) = 0;
    virtual std::expected<Bounds<float>, TextError> typographic_bounds(FontId font, GlyphId glyph) = 0;
    virtual std::expected<Size<float>, TextError> advance(FontId font, GlyphId glyph) = 0;
    virtual std::optional<GlyphId> glyph_for_char(FontId font, char32_t c) = 0;
    virtual std::expected<RasterBounds, TextError> glyph_raster_bounds(const RenderGlyphParams& params) = 0;
    virtual std::expected<GlyphImage, TextError> rasterize_glyph(const RenderGlyphParams& params,
                                                                 const RasterBounds& bounds) = 0;
    // Told the glyphs a frame is about to draw that it has not drawn before, so that a
    // system able to rasterise several at once can have them ready; nothing by default.
    virtual void prepare_glyphs(std::span<const RenderGlyphParams> /*glyphs*/) {}
    virtual LineLayout layout_line(std::string_view text, float font_size, std::span<const FontRun> runs) = 0;
    // Lays out the lines a frame is about to need together, each as `layout_line` would, so
    // that a system able to shape on several threads can share them out; one by one here.
    virtual std::vector<LineLayout> layout_lines(std::span<const LineRequest> lines) {
        std::vector<LineLayout> laid_out;
        laid_out.reserve(lines.size());
        for (const LineRequest& line : lines) laid_out.push_back(layout_line(line.text, line.font_size, line.runs));
        return laid_out;
    }
    virtual TextRenderingMode rendering_mode(FontId font, float font_size) = 0;
    virtual std::uint8_t glyph_dilation(Rgba color) = 0;
    // Told which graphemes no font could show, after each shaping.
    virtual void on_missing_glyphs(std::function<void(std::vector<std::string> graphemes)> handler) = 0;
};

// An SVG asset rasterised as a coverage mask at a size in device px (the element's px
// size times the scale factor).
struct SvgTileKey {
    std::string path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const SvgTileKey&, const SvgTileKey&) = default;
    friend auto operator<=>(const SvgTileKey&, const SvgTileKey&) = default;
};

// One frame of a decoded image, in colour (red, green, blue, straight alpha bytes).
struct ImageTileKey {
    std::uint64_t image_id = 0;
    std::uint64_t frame = 0;
    friend bool operator==(const ImageTileKey&, const ImageTileKey&) = default;
    friend auto operator<=>(const ImageTileKey&, const ImageTileKey&) = default;
};

// What the atlas keeps: glyphs, SVG masks and image frames.
using AtlasKey = std::variant<RenderGlyphParams, SvgTileKey, ImageTileKey>;

// Builds a tile's pixels on a miss; none when there is nothing to draw.
using AtlasTileBuilder = std::function<std::expected<std::optional<GlyphImage>, std::string>()>;

// A window's sprite atlas: tiles by key, built on first use and uploaded by the renderer.
class PlatformAtlas {
public:
    virtual ~PlatformAtlas() = default;
    // The tile of `key`; on a miss `build` runs and its image is uploaded.
    virtual std::expected<std::optional<scene::AtlasTile>, std::string> get_or_insert_with(
        const AtlasKey& key, const AtlasTileBuilder& build) = 0;
    virtual void remove(const AtlasKey& key) = 0;
    // Whether the atlas holds a tile (or knows there is none) for `key`.
    virtual bool contains(const AtlasKey& key) const = 0;
};

}  // namespace quillon::uikit
