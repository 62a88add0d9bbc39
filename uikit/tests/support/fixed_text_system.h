/*
 * Produces glyphs by arithmetic, with no font data: layout_line decodes UTF-8 and steps x by the
 * font size, glyph_raster_bounds derives a box from the scaled size, and rasterize_glyph fills
 * that box. The code point serves as the glyph id throughout, which ties these steps together. The
 * counters and lists are written along the way but never read here, so they change no answer.
 */
#pragma once

// A text system for layout tests: every character is one glyph 10 px wide (for a 10 px
// font; the width scales with the size), so that wrapped and cut text can be worked out
// by hand. It counts its rasterisations and the lines it lays out, and keeps the glyphs
// it was told of ahead, those whose bounds it was asked for and the batches of lines.

#include <cstddef>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "uikit/text/platform_text.h"

namespace quillon::uikit::testing {

class FixedTextSystem final : public PlatformTextSystem {
public:
    // Nothing here resets the counters or lists; a test compares against an earlier value or
    // clears a list itself.
    std::size_t rasterized = 0;
    std::size_t bounds_asked = 0;
    std::size_t lines_laid_out = 0;
    std::vector<std::vector<std::string>> line_batches;  // the texts of each `layout_lines`
    std::vector<RenderGlyphParams> prepared;
    std::vector<RenderGlyphParams> asked;

    std::expected<void, TextError> add_fonts(std::span<const std::span<const std::uint8_t>>) override { return {}; }
    std::vector<std::string> all_font_names() override { return {"Fixed"}; }
    std::expected<FontId, TextError> resolve_font(const Font& font) override {
        if (font.family == "Missing") return std::unexpected(TextError{"no such font"});
        // A weight of 600 or more gives a second font id, so bold text splits the glyph runs while
        // its widths stay the same.
        return font.weight >= 600 ? 1 : 0;
    }
    void prewarm(std::span<const FontId>) override {}
    // 800 and -200 of 1000 are the same shares as the 0.8 and 0.2 of the font size in layout_line.
    FontMetrics font_metrics(FontId) override { return {1000, 800, -200, 0, -100, 50, 700, 500, {}}; }
    std::expected<Bounds<float>, TextError> typographic_bounds(FontId, GlyphId) override {
        return Bounds<float>{{0, 0}, {1000, 1000}};
    }
    std::expected<Size<float>, TextError> advance(FontId, GlyphId) override { return Size<float>{1000, 0}; }
    std::optional<GlyphId> glyph_for_char(FontId, char32_t c) override { return static_cast<GlyphId>(c); }
    std::expected<RasterBounds, TextError> glyph_raster_bounds(const RenderGlyphParams& p) override {
        // Counted before the blank check, so spaces are recorded too.
        ++bounds_asked;
        asked.push_back(p);
        if (p.glyph_id == ' ') return RasterBounds{};
        const int size = static_cast<int>(p.font_size * p.scale_factor);
        // Whole-number arithmetic that rounds toward zero: size 20 gives a 16 by 20 box starting
        // 16 above the baseline, size 11 one 8 wide.
        return RasterBounds{{0, -size * 8 / 10}, {size * 8 / 10, size}};
    }
    std::expected<GlyphImage, TextError> rasterize_glyph(const RenderGlyphParams&, const RasterBounds& b) override {
        ++rasterized;
        return GlyphImage{b.size,
                          std::vector<std::uint8_t>(static_cast<std::size_t>(b.size.width * b.size.height), 255)};
    }
    void prepare_glyphs(std::span<const RenderGlyphParams> glyphs) override {
        prepared.insert(prepared.end(), glyphs.begin(), glyphs.end());
    }
    std::vector<LineLayout> layout_lines(std::span<const LineRequest> lines) override {
        // A batch is recorded even when it has no lines; the base class then does the layout.
        auto& batch = line_batches.emplace_back();
        for (const LineRequest& line : lines) batch.emplace_back(line.text);
        return PlatformTextSystem::layout_lines(lines);
    }
    LineLayout layout_line(std::string_view text, float font_size, std::span<const FontRun> runs) override {
        ++lines_laid_out;
        LineLayout line;
        line.font_size = font_size;
        line.ascent = font_size * 0.8f;
        line.descent = font_size * 0.2f;
        line.len = text.size();
        const float advance = font_size;
        // run_end is a byte offset that grows as runs are passed: lengths 11, 1 and 8 end at 11,
        // 12 and 20, so byte 11 belongs to the second run. Text beyond the last run keeps that
        // run's font.
        std::size_t run = 0, run_end = runs.empty() ? text.size() : runs[0].len;
        float x = 0;
        for (std::size_t i = 0; i < text.size();) {
            while (run + 1 < runs.size() && i >= run_end) run_end += runs[++run].len;
            const FontId font = runs.empty() ? 0 : runs[run].font_id;
            // Neighbouring runs of one font share a glyph run; empty text gets none.
            if (line.runs.empty() || line.runs.back().font_id != font) line.runs.push_back({font, {}});
            const DecodedChar c = decode_utf8(text, i);
            line.runs.back().glyphs.push_back({static_cast<GlyphId>(c.code_point), {x, 0}, i, false});
            x += advance;
            // Bytes and columns part here: "…" moves i by 3 but x by one advance.
            i += c.length;
        }
        line.width = x;
        return line;
    }
    TextRenderingMode rendering_mode(FontId, float) override { return TextRenderingMode::Subpixel; }
    std::uint8_t glyph_dilation(Rgba) override { return 0; }
    void on_missing_glyphs(std::function<void(std::vector<std::string>)>) override {}
};

}  // namespace quillon::uikit::testing
