#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/element/style.h"
#include "uikit/text/platform_text.h"

// Text on top of the platform's text system: fonts by descriptor, shaped lines with index
// and position queries, wrapping at UAX #14 opportunities, "…" truncation and line clamps.
// All lengths are logical px.
namespace quillon::uikit {

class PaintCx;
class PrepaintCx;

// A stretch of text (`len` bytes) in one font and look.
struct TextRun {
    std::size_t len = 0;
    Font font;
    Rgba color{0, 0, 0, 1};
    std::optional<Rgba> background;
    std::optional<Rgba> underline;  // colour of a straight underline
    bool wavy_underline = false;
    std::optional<Rgba> strikethrough;  // colour of the line through
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// A text colour given while painting in place of the one the runs were laid out in (a
// look under the pointer, say), so that it shows without shaping the text again: glyphs and
// lines in `from` are drawn in `to`, and runs in a colour of their own keep it.
struct TextRecolor {
    Rgba from;
    Rgba to;
    Rgba operator()(Rgba color) const { return color == from ? to : color; }
};

// One line of text shaped without wrapping.
class ShapedLine {
public:
    ShapedLine() = default;
    ShapedLine(std::string text, std::shared_ptr<const LineLayout> layout, std::vector<TextRun> runs)
        : text_(std::move(text)), layout_(std::move(layout)), runs_(std::move(runs)) {}

    const std::string& text() const { return text_; }
    const LineLayout& layout() const { return *layout_; }
    const std::vector<TextRun>& runs() const { return runs_; }
    float width() const { return layout_ ? layout_->width : 0; }
    std::size_t len() const { return text_.size(); }

    // The x of the caret before byte `index` (the end of the line past the last glyph).
    float x_for_index(std::size_t index) const;
    // The byte index whose caret position is nearest `x`.
    std::size_t closest_index_for_x(float x) const;
    // The byte index of the glyph under `x`; none past either end.
    std::optional<std::size_t> index_for_x(float x) const;

    // Paints glyphs, backgrounds and lines with the baseline placed from `origin`, the
    // top left of a line box `line_height` tall.
    void paint(Point<float> origin, float line_height, PaintCx& cx,
               std::optional<TextRecolor> recolor = std::nullopt) const;

private:
    friend class WrappedLine;
    std::string text_;
    std::shared_ptr<const LineLayout> layout_ = std::make_shared<LineLayout>();
    std::vector<TextRun> runs_;
};

// A shaped paragraph cut into visual lines no wider than a width.
class WrappedLine {
public:
    struct Line {
        std::size_t start = 0;  // byte range of the paragraph's text
        std::size_t end = 0;
        float x_offset = 0;  // x of `start` in the unwrapped line
        float width = 0;     // without trailing white space
    };

    WrappedLine() = default;
    WrappedLine(ShapedLine unwrapped, std::vector<Line> lines)
        : unwrapped_(std::move(unwrapped)), lines_(std::move(lines)) {}

    const ShapedLine& unwrapped() const { return unwrapped_; }
    const std::vector<Line>& lines() const { return lines_; }
    std::size_t line_count() const { return lines_.empty() ? 1 : lines_.size(); }
    float width() const;
    Size<float> size(float line_height) const { return {width(), line_height * static_cast<float>(line_count())}; }

    // Top left of the caret before `index`; none past the end of the text.
    std::optional<Point<float>> position_for_index(std::size_t index, float line_height) const;
    // The byte index at `point`: the value when it falls on text, the closest index as
    // the error when it does not.
    std::expected<std::size_t, std::size_t> index_for_position(Point<float> point, float line_height) const;

    void paint(Point<float> origin, float line_height, TextAlign align, float box_width, PaintCx& cx,
               std::optional<TextRecolor> recolor = std::nullopt) const;
    // Tells the frame the glyphs `paint` will draw with the same arguments, before it does.
    void prepare(Point<float> origin, float line_height, TextAlign align, float box_width, PrepaintCx& cx) const;

private:
    std::size_t line_of_index(std::size_t index) const;
    float baseline(float line_height) const;
    // Each row that `can_show` lets through, with its left edge and its top.
    template <typename CanShow, typename Row>
    void for_each_shown_row(Point<float> origin, float line_height, TextAlign align, float box_width,
                            CanShow&& can_show, Row&& row) const;
    // Each glyph of the row `line` whose baseline starts at `origin`, with its colour.
    template <typename Glyph>
    void for_each_glyph(const Line& line, Point<float> origin, Glyph&& glyph) const;

    ShapedLine unwrapped_;
    std::vector<Line> lines_;
};

// Lays a text out as a whole element: paragraphs split at line feeds, each wrapped.
class TextLayout {
public:
    std::vector<WrappedLine> paragraphs;
    float line_height = 0;
    Size<float> size;
    // Byte offset of each paragraph within the element's text.
    std::vector<std::size_t> paragraph_starts;

    // Top left of the caret before `index` within the element; none past the end.
    std::optional<Point<float>> position_for_index(std::size_t index) const;
    // The value when `point` falls on text, the closest index otherwise.
    std::expected<std::size_t, std::size_t> index_for_point(Point<float> point) const;
    std::size_t line_count() const;
};

// The layer's text system: the platform's, with the caches a frame needs.
class TextSystem {
public:
    explicit TextSystem(std::shared_ptr<PlatformTextSystem> platform) : platform_(std::move(platform)) {}

    PlatformTextSystem& platform() { return *platform_; }
    // Registers fonts from static memory in one batch; installed fonts stay as fallback.
    std::expected<void, TextError> add_fonts(std::span<const std::span<const std::uint8_t>> fonts);
    std::expected<FontId, TextError> resolve_font(const Font& font);

    // Shapes one line (no line feeds) in the runs' fonts.
    ShapedLine shape_line(std::string_view text, float font_size, std::span<const TextRun> runs);
    // Shapes and wraps one paragraph to `width` (none: no wrapping).
    WrappedLine wrap_line(std::string_view text, float font_size, std::span<const TextRun> runs,
                          std::optional<float> width);
    // Shapes `text` and cuts it to fit `width` with "…" at the end.
    ShapedLine truncate_line(std::string_view text, float font_size, std::span<const TextRun> runs, float width);

    // Raster bounds of a glyph as last computed on an atlas miss.
    std::optional<RasterBounds> cached_raster_bounds(const RenderGlyphParams& params) const;
    void remember_raster_bounds(const RenderGlyphParams& params, RasterBounds bounds);

    // Tells that a text of the frame under way is about to lay out this paragraph, which
    // no earlier frame laid out: the first line the frame shapes then shapes every
    // paragraph told so far with it, in one batch the platform can share out.
    void expect_paragraph(std::string_view text, float font_size, std::span<const TextRun> runs);

    // A frame lays many of its texts out at more than one width (each width its layout
    // tries), and each such layout shapes the same line again: lines shaped since the last
    // call are shaped once. Windows call this as each frame ends, so that fonts loaded
    // meanwhile reach the next frame.
    void forget_shaped_lines() {
        shaped_lines_.clear();
        expected_lines_.clear();
    }

private:
    struct LineKey {
        std::string text;
        float font_size = 0;
        std::vector<FontRun> runs;
        bool operator==(const LineKey& other) const;
    };
    struct LineKeyHash {
        std::size_t operator()(const LineKey& key) const noexcept;
    };

    LineKey line_key(std::string_view text, float font_size, std::span<const TextRun> runs);
    // Shapes the expected paragraphs not shaped yet, in one batch.
    void shape_expected();

    std::shared_ptr<PlatformTextSystem> platform_;
    std::map<Font, FontId> fonts_;
    std::vector<LineKey> expected_lines_;
    std::unordered_map<RenderGlyphParams, RasterBounds, RenderGlyphParamsHash> raster_bounds_;
    std::unordered_map<LineKey, std::shared_ptr<const LineLayout>, LineKeyHash> shaped_lines_;
};

// Text layouts of one window keyed by (text, style, width): an entry lives while frames
// use it and is dropped at the end of the first frame that does not. A frame hits what the
// frame before it laid out without copying a key or allocating.
class TextLayoutCache {
public:
    struct Key {
        std::string text;
        std::vector<TextRun> runs;
        float font_size = 0;
        float line_height = 0;
        std::optional<float> width;
        bool truncate = false;
        std::optional<std::size_t> line_clamp;
        friend bool operator==(const Key&, const Key&) = default;
    };

    // `made_now`, when given, says whether the layout was put in the frame under way (by
    // another text with the same words and style, say), so that its glyphs have not been
    // drawn where the caller draws them.
    std::shared_ptr<const TextLayout> get(const Key& key, bool* made_now = nullptr);
    // Whether a layout of `key`'s text and style at some width (any, not only the key's)
    // is kept: one the last frame used or the frame under way put. Rarely true when none
    // is (two keys can share a hash), never false when one is.
    bool has_text(const Key& key) const;
    void put(Key key, std::shared_ptr<const TextLayout> layout);
    // Drops what the finished frame did not use.
    void finish_frame();
    std::size_t size() const { return entries_.size(); }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    // The hash of a key but its width.
    static std::size_t text_hash(const Key& key) noexcept;
    struct Entry {
        std::shared_ptr<const TextLayout> layout;
        std::uint64_t used = 0;  // the last frame that asked for it
        std::uint64_t made = 0;
    };
    std::unordered_map<Key, Entry, KeyHash> entries_;
    // The entries kept, counted by `text_hash`.
    std::unordered_map<std::size_t, std::size_t> texts_;
    std::uint64_t frame_ = 0;
};

// Lays out `text` as a text element does: paragraphs at line feeds, wrapping to `width`,
// then truncation or clamping.
std::shared_ptr<const TextLayout> layout_text(TextSystem& text_system, const TextLayoutCache::Key& key);
// Tells `text_system` the paragraphs `layout_text` will shape for `key`, at any width.
void expect_text(TextSystem& text_system, const TextLayoutCache::Key& key);

}  // namespace quillon::uikit
