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
#include <vector>

// The text system: the one place where the program's windows load fonts, resolve font
// descriptors, measure and rasterise glyphs and lay out lines. FreeType, HarfBuzz and
// fontconfig stay inside its .cpp files. One instance is shared by every window; its
// whole state sits behind one reader-writer lock that is not reentrant.
namespace quillon::renderer {

// Index of a loaded font, given out from 0 in loading order and never reused.
using FontIndex = std::size_t;
// A glyph's index within its font.
using GlyphIndex = std::uint32_t;

// A failure of the text system, with the message that says what went wrong.
struct TextError {
    std::string message;
};

enum class FontStyle : std::uint8_t { Normal = 0, Italic = 1, Oblique = 2 };

// One OpenType feature as a descriptor names it ("tnum", 1).
struct FontFeatureSetting {
    std::string name;
    std::uint32_t value = 1;
    bool operator==(const FontFeatureSetting&) const = default;
};

using FontFeatureList = std::shared_ptr<const std::vector<FontFeatureSetting>>;
using FallbackFamilyList = std::shared_ptr<const std::vector<std::string>>;

// What the UI framework asks for: a family (or one of the aliases below), features,
// fallback families in priority order, a CSS weight and a style.
struct FontDescriptor {
    std::string family;
    FontFeatureList features;      // null reads as no features
    FallbackFamilyList fallbacks;  // null: no fallback list
    float weight = 400.0f;
    FontStyle style = FontStyle::Normal;
};

// The framework's family aliases. The sans-serif ones (and the system UI alias) resolve
// to "IBM Plex Sans", the monospace ones to "IBM Plex Mono".
inline constexpr std::string_view kSystemUiFontAlias = ".SystemUIFont";
inline constexpr std::string_view kSansAliasShort = ".QuillonSans";
inline constexpr std::string_view kSansAliasLong = "Quillon Sans";
inline constexpr std::string_view kMonoAliasShort = ".QuillonMono";
inline constexpr std::string_view kMonoAliasLong = "Quillon Mono";

// A font's metrics in font design units, unscaled; descent is negative below the baseline.
struct FontMetrics {
    std::uint32_t units_per_em = 0;
    float ascent = 0;
    float descent = 0;
    float line_gap = 0;
    float underline_position = 0;
    float underline_thickness = 0;
    float cap_height = 0;
    float x_height = 0;
    float bounding_box_x = 0;
    float bounding_box_y = 0;
    float bounding_box_width = 0;
    float bounding_box_height = 0;
};

struct SizeF {
    float width = 0;
    float height = 0;
    bool operator==(const SizeF&) const = default;
};

// A box in font design units whose origin is always (0, 0).
struct BoundsF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// A box in device pixels; y grows downward from the baseline.
struct PixelBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PixelBounds&) const = default;
};

// The glyph's position within a device pixel, in the framework's steps (x in quarters).
struct SubpixelVariant {
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    bool operator==(const SubpixelVariant&) const = default;
};

// One request to render one glyph; compared and hashed over every field.
struct GlyphRenderRequest {
    FontIndex font_id = 0;
    GlyphIndex glyph_id = 0;
    float font_size = 0;
    float scale_factor = 1;
    SubpixelVariant subpixel_variant;
    std::uint8_t dilation = 0;
    bool is_emoji = false;
    bool subpixel_rendering = false;
    bool operator==(const GlyphRenderRequest&) const = default;
};

// "GlyphRenderRequest { font_id: .., glyph_id: .., ... }", fields in a fixed order.
std::string debug_text(const GlyphRenderRequest& request);

struct GlyphRenderRequestHash {
    std::size_t operator()(const GlyphRenderRequest& request) const noexcept;
};

// Pixels of one rendered glyph, as the atlas takes them: 1 byte per pixel for a plain
// mask, 4 (blue, green, red, alpha order for colour) otherwise.
struct GlyphPixels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bytes;
};

// One stretch of a line set in one font: `len` bytes.
struct FontRun {
    std::size_t len = 0;
    FontIndex font_id = 0;
};

struct PlacedGlyph {
    GlyphIndex id = 0;
    float x = 0;  // logical pixels from the start of the line
    float y = 0;
    std::size_t index = 0;  // byte offset of the glyph's source text
    bool is_emoji = false;
};

struct GlyphRun {
    FontIndex font_id = 0;
    std::vector<PlacedGlyph> glyphs;
};

// One laid-out line: runs of positioned glyphs in visual order, and its extent.
struct LaidOutLine {
    std::vector<GlyphRun> runs;
    std::size_t len = 0;
    float font_size = 0;
    float width = 0;
    float ascent = 0;
    float descent = 0;
};

// One grapheme that came out of shaping as a missing glyph.
struct MissingGrapheme {
    std::string grapheme;
    bool monospaced = false;
};

// Told after every shaping which graphemes no font could show. It runs under the text
// system's lock and must not call back into the text system.
using MissingGlyphHandler = std::function<void(std::vector<MissingGrapheme>)>;

// How often the expensive steps ran, for tests and benchmarks.
struct TextSystemCounters {
    std::size_t system_font_loads = 0;
    std::size_t rasterizations = 0;
};

class TextSystem {
public:
    // A text system with no fonts; the installed ones are loaded on first need.
    static std::expected<std::unique_ptr<TextSystem>, TextError> create();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // Font store.
    void load_font_data(std::span<const std::span<const std::uint8_t>> fonts);
    void set_missing_glyph_handler(std::shared_ptr<const MissingGlyphHandler> handler);
    std::vector<std::string> list_font_families();
    std::expected<FontIndex, TextError> resolve_font(const FontDescriptor& descriptor);
    void prewarm_fonts(std::span<const FontIndex> ids);
    FontMetrics metrics_for_font(FontIndex id);

    // Glyphs.
    std::expected<BoundsF, TextError> glyph_extent(FontIndex id, GlyphIndex glyph);
    std::expected<SizeF, TextError> advance_of_glyph(FontIndex id, GlyphIndex glyph);
    std::optional<GlyphIndex> glyph_of_char(FontIndex id, char32_t c);
    std::expected<PixelBounds, TextError> glyph_raster_extent(const GlyphRenderRequest& request);
    std::expected<GlyphPixels, TextError> render_glyph_image(const GlyphRenderRequest& request,
                                                             const PixelBounds& bounds);

    // Lines.
    LaidOutLine shape_line(std::string_view text, float font_size, std::span<const FontRun> runs);

    // Subpixel (per-channel) text is wanted for every font and size.
    std::uint8_t text_rendering_mode(FontIndex id, float font_size);
    // Glyphs are never dilated for any text colour.
    std::uint8_t glyph_dilation(std::uint32_t text_color);

    TextSystemCounters counters() const;
    // For tests: takes the face of a loaded font out of the font database, as when a
    // font file goes away; the id stays valid.
    void remove_face_for_testing(FontIndex id);

    struct State;

private:
    TextSystem();
    std::unique_ptr<State> state_;
};

}  // namespace quillon::renderer
