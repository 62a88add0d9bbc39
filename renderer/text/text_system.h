#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "uikit/text/platform_text.h"

// The text system: the one place where the program's windows load fonts, resolve fonts,
// measure and rasterise glyphs and lay out lines, in the UI layer's own records. FreeType,
// HarfBuzz and fontconfig stay inside its .cpp files. One instance is shared by every
// window; its whole state sits behind one reader-writer lock that is not reentrant.
namespace quillon::renderer {

using uikit::FontId;
using uikit::FontStyle;
using uikit::GlyphId;

// The framework's family aliases. The sans-serif ones (and the system UI alias) resolve
// to "IBM Plex Sans", the monospace ones to "IBM Plex Mono".
inline constexpr std::string_view kSystemUiFontAlias = ".SystemUIFont";
inline constexpr std::string_view kSansAliasShort = ".QuillonSans";
inline constexpr std::string_view kSansAliasLong = "Quillon Sans";
inline constexpr std::string_view kMonoAliasShort = ".QuillonMono";
inline constexpr std::string_view kMonoAliasLong = "Quillon Mono";

// One grapheme that came out of shaping as a missing glyph.
struct MissingGrapheme {
    std::string grapheme;
    bool monospaced = false;  // the face of the grapheme's font run is monospaced
};

// Told after every shaping which graphemes no font could show. It runs under the text
// system's lock and must not call back into the text system.
using MissingGlyphHandler = std::function<void(std::vector<MissingGrapheme>)>;

// How often the expensive steps ran, for tests and benchmarks.
struct TextSystemCounters {
    std::size_t system_font_loads = 0;
    std::size_t rasterizations = 0;
};

class TextSystem final : public uikit::PlatformTextSystem {
public:
    // A text system with no fonts; the installed ones are loaded on first need.
    static std::expected<std::unique_ptr<TextSystem>, uikit::TextError> create();
    ~TextSystem() override;
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // Registers `fonts` (static memory, read where they are rather than copied) on a thread
    // of its own, so that decoding them overlaps the rest of the program's start; every
    // other call waits for them first.
    void add_fonts_in_background(std::vector<std::span<const std::uint8_t>> fonts);

    // Font store.
    std::expected<void, uikit::TextError> add_fonts(std::span<const std::span<const std::uint8_t>> fonts) override;
    std::vector<std::string> all_font_names() override;
    std::expected<FontId, uikit::TextError> resolve_font(const uikit::Font& font) override;
    void prewarm(std::span<const FontId> fonts) override;
    // In font design units, unscaled.
    uikit::FontMetrics font_metrics(FontId font) override;

    // Glyphs: bounds and advances in font design units.
    std::expected<uikit::Bounds<float>, uikit::TextError> typographic_bounds(FontId font, GlyphId glyph) override;
    std::expected<uikit::Size<float>, uikit::TextError> advance(FontId font, GlyphId glyph) override;
    std::optional<GlyphId> glyph_for_char(FontId font, char32_t c) override;
    std::expected<uikit::RasterBounds, uikit::TextError> glyph_raster_bounds(
        const uikit::RenderGlyphParams& params) override;
    // 1 byte per pixel for a plain mask, 4 (blue, green, red, alpha order for colour)
    // for colour and per-channel glyphs, as the atlas takes them.
    std::expected<uikit::GlyphImage, uikit::TextError> rasterize_glyph(const uikit::RenderGlyphParams& params,
                                                                       const uikit::RasterBounds& bounds) override;
    // Starts rasterising the glyphs a frame is about to draw on helper threads, when there
    // are enough of them to share; asking for their bounds waits for them.
    void prepare_glyphs(std::span<const uikit::RenderGlyphParams> glyphs) override;

    // Lines.
    uikit::LineLayout layout_line(std::string_view text, float font_size,
                                  std::span<const uikit::FontRun> runs) override;
    // Shapes the lines that need nothing but their own face on helper threads first, when
    // there are enough of them to share; each comes out as `layout_line` makes it.
    std::vector<uikit::LineLayout> layout_lines(std::span<const uikit::LineRequest> lines) override;
    void set_missing_glyph_handler(std::shared_ptr<const MissingGlyphHandler> handler);
    void on_missing_glyphs(std::function<void(std::vector<std::string>)> handler) override;

    // Subpixel (per-channel) text is wanted for every font and size.
    uikit::TextRenderingMode rendering_mode(FontId font, float font_size) override;
    // Glyphs are never dilated for any text colour.
    std::uint8_t glyph_dilation(uikit::Rgba color) override;

    TextSystemCounters counters() const;
    // For tests: takes the face of a loaded font out of the font database, as when a
    // font file goes away; the id stays valid.
    void remove_face_for_testing(FontId id);

    struct State;

private:
    TextSystem();
    // The state once the fonts handed to the background loader are in.
    State& state();

    std::unique_ptr<State> state_;
    std::atomic<bool> fonts_loaded_{true};
    std::mutex loader_mutex_;
    std::thread loader_;
};

}  // namespace quillon::renderer
