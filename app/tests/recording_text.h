#pragma once

// A text system for window tests: the fixed-width one, noting the font family each
// laid-out line was given, so that a test can tell which texts were drawn and in what.

#include <algorithm>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::testing {

// The fixed-width text system, noting the font family each laid-out line was given.
class RecordingText final : public uikit::PlatformTextSystem {
public:
    std::map<std::string, std::string> family_of;  // line text -> family of its first run
    std::map<std::string, float> weight_of;        // line text -> weight of its first run
    // Line text -> the weight of its first run each time it was laid out, in order: a text
    // shown twice in a frame, in two weights, is laid out once in each.
    std::map<std::string, std::vector<float>> weights_of;

    std::expected<void, uikit::TextError> add_fonts(std::span<const std::span<const std::uint8_t>> f) override {
        return inner_.add_fonts(f);
    }
    std::vector<std::string> all_font_names() override { return inner_.all_font_names(); }
    std::expected<uikit::FontId, uikit::TextError> resolve_font(const uikit::Font& font) override {
        const std::pair<std::string, float> key{font.family, font.weight};
        auto found = std::ranges::find(fonts_, key);
        if (found == fonts_.end()) found = fonts_.insert(fonts_.end(), key);
        return static_cast<uikit::FontId>(found - fonts_.begin());
    }
    void prewarm(std::span<const uikit::FontId>) override {}
    uikit::FontMetrics font_metrics(uikit::FontId f) override { return inner_.font_metrics(f); }
    std::expected<uikit::Bounds<float>, uikit::TextError> typographic_bounds(uikit::FontId f,
                                                                             uikit::GlyphId g) override {
        return inner_.typographic_bounds(f, g);
    }
    std::expected<uikit::Size<float>, uikit::TextError> advance(uikit::FontId f, uikit::GlyphId g) override {
        return inner_.advance(f, g);
    }
    std::optional<uikit::GlyphId> glyph_for_char(uikit::FontId f, char32_t c) override {
        return inner_.glyph_for_char(f, c);
    }
    std::expected<uikit::RasterBounds, uikit::TextError> glyph_raster_bounds(
        const uikit::RenderGlyphParams& p) override {
        return inner_.glyph_raster_bounds(p);
    }
    std::expected<uikit::GlyphImage, uikit::TextError> rasterize_glyph(const uikit::RenderGlyphParams& p,
                                                                       const uikit::RasterBounds& b) override {
        return inner_.rasterize_glyph(p, b);
    }
    uikit::LineLayout layout_line(std::string_view text, float size, std::span<const uikit::FontRun> runs) override {
        const uikit::FontId id = runs.empty() ? 0 : runs.front().font_id;
        family_of[std::string(text)] = id < fonts_.size() ? fonts_[id].first : "";
        weight_of[std::string(text)] = id < fonts_.size() ? fonts_[id].second : 0;
        weights_of[std::string(text)].push_back(weight_of[std::string(text)]);
        return inner_.layout_line(text, size, runs);
    }
    uikit::TextRenderingMode rendering_mode(uikit::FontId f, float s) override { return inner_.rendering_mode(f, s); }
    std::uint8_t glyph_dilation(uikit::Rgba c) override { return inner_.glyph_dilation(c); }
    void on_missing_glyphs(std::function<void(std::vector<std::string>)>) override {}

private:
    uikit::testing::FixedTextSystem inner_;
    std::vector<std::pair<std::string, float>> fonts_;  // by font id
};

}  // namespace quillon::app::testing
