/*
 * Shapes styled text into lines, wraps or cuts them to a width, and answers where an index sits or
 * which index lies under a point. `layout_text` splits a text at newlines and has `TextSystem`
 * shape each paragraph once; a `WrappedLine` then describes its rows as byte ranges with an x
 * offset into that single shaped line, and painting shifts each row back by its offset.
 * `expect_text` may run beforehand to queue paragraphs, which the first miss in `shape_line`
 * shapes together in one batch. `TextLayoutCache` keeps finished layouts between frames and drops
 * those a frame did not ask for. Indices are byte offsets throughout, counted from the start of
 * the line in the line types and from the start of the whole text in `TextLayout`.
 */
#include "uikit/text/text_system.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "core/unicode.h"
#include "uikit/frame/frame.h"

namespace quillon::uikit {

namespace {

constexpr std::string_view ellipsis = "\xE2\x80\xA6";  // …

// Shifting `a` makes the result depend on order, so the same values mixed in another order
// normally give another hash.
std::size_t mix(std::size_t a, std::size_t b) {
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The runs that cover bytes [start, end) of the text `runs` cover, cut to fit.
std::vector<TextRun> slice_runs(std::span<const TextRun> runs, std::size_t start, std::size_t end) {
    // Expects `start <= end`, as the lengths are unsigned. Two runs of 5 bytes cut to [3, 7) give
    // two runs of 2 bytes: [3, 5) from the first and [5, 7) from the second.
    std::vector<TextRun> out;
    std::size_t at = 0;
    for (const TextRun& run : runs) {
        const std::size_t run_end = at + run.len;
        const std::size_t from = std::max(at, start), to = std::min(run_end, end);
        if (from < to) {
            out.push_back(run);
            out.back().len = to - from;
        }
        at = run_end;
        if (at >= end) break;
    }
    // Text past the runs takes the last run's look.
    std::size_t covered = 0;
    for (const TextRun& r : out) covered += r.len;
    if (covered < end - start) {
        // When no run reaches the range, the last one is taken at length zero and the next line
        // gives it the whole gap: runs covering 4 bytes, cut to [6, 9), yield the last run with
        // length 3. With no runs at all the result stays empty.
        if (out.empty() && !runs.empty()) out.push_back(runs.back()), out.back().len = 0;
        if (!out.empty()) out.back().len += end - start - covered;
    }
    return out;
}

// Sorted byte offsets at which glyph clusters start, and the text's end.
std::vector<std::size_t> cluster_starts(const ShapedLine& line) {
    // Runs come in visual order, which need not be byte order, hence the sort. Glyphs of one
    // cluster share an index, hence the removal of duplicates.
    std::vector<std::size_t> out;
    for (const ShapedRun& run : line.layout().runs)
        for (const ShapedGlyph& g : run.glyphs) out.push_back(g.index);
    out.push_back(line.len());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// `end` moved back over trailing blanks, not before `start`.
std::size_t trim_end(std::string_view text, std::size_t start, std::size_t end) {
    while (end > start && (is_blank(text[end - 1]) || text[end - 1] == '\r')) --end;
    return end;
}

}  // namespace

std::size_t RenderGlyphParamsHash::operator()(const RenderGlyphParams& p) const noexcept {
    std::size_t h = std::hash<std::size_t>{}(p.font_id);
    h = mix(h, p.glyph_id);
    h = mix(h, std::hash<float>{}(p.font_size));
    h = mix(h, std::hash<float>{}(p.scale_factor));
    // The small fields occupy separate bits, so they cannot cancel each other: position in bits 0
    // to 7, dilation from 8 to 15, the flags in 16 and 17. Position 3, dilation 1 and an emoji
    // give 3 + 256 + 65536 = 65795.
    h = mix(h, static_cast<std::size_t>(p.subpixel_x) | (static_cast<std::size_t>(p.dilation) << 8) |
                   (p.is_emoji ? 1u << 16 : 0u) | (p.subpixel_rendering ? 1u << 17 : 0u));
    return h;
}

// ShapedLine

float ShapedLine::x_for_index(std::size_t index) const {
    // The end of the text has no glyph of its own; it sits at the line's right edge.
    if (index >= len()) return width();
    // An index inside a cluster takes the nearest cluster start after it: with glyphs at bytes 0
    // and 3, index 1 gives the x of the glyph at 3. If none follows, the line's width stands. The
    // scan covers all runs because byte order and visual order may differ.
    std::optional<std::size_t> best;
    float x = width();
    for (const ShapedRun& run : layout_->runs)
        for (const ShapedGlyph& g : run.glyphs)
            if (g.index >= index && (!best || g.index < *best)) {
                // No glyph starts nearer than the one at the index itself.
                if (g.index == index) return g.position.x;
                best = g.index;
                x = g.position.x;
            }
    return x;
}

std::size_t ShapedLine::closest_index_for_x(float x) const {
    if (x <= 0) return 0;
    // The end of the text is a candidate too, so a point near the right edge can land after the
    // last glyph.
    std::size_t closest = len();
    float distance = std::abs(width() - x);
    for (const ShapedRun& run : layout_->runs)
        for (const ShapedGlyph& g : run.glyphs) {
            const float d = std::abs(g.position.x - x);
            // A tie goes to the lower index. With glyphs at x 0 and 10 and a width of 20, x 5
            // picks the first glyph and x 15 picks the second rather than the end.
            if (d < distance || (d == distance && g.index < closest)) {
                distance = d;
                closest = g.index;
            }
        }
    return closest;
}

std::optional<std::size_t> ShapedLine::index_for_x(float x) const {
    // Unlike `closest_index_for_x`, this answers only for points on the line; the right edge
    // itself is already outside.
    if (x < 0 || x >= width()) return std::nullopt;
    // The glyph whose left edge is the greatest one not right of x.
    std::optional<std::size_t> found;
    float left = -1;
    for (const ShapedRun& run : layout_->runs)
        for (const ShapedGlyph& g : run.glyphs)
            if (g.position.x <= x && g.position.x >= left) {
                left = g.position.x;
                found = g.index;
            }
    return found;
}

void ShapedLine::paint(Point<float> origin, float line_height, PaintCx& cx, std::optional<TextRecolor> recolor) const {
    // Treats the line as a single row over its whole text, so that wrapped and unwrapped lines
    // share one painting path. The box is as wide as the row, which leaves nothing to shift.
    WrappedLine wrapped(*this, {{0, len(), 0, width()}});
    wrapped.paint(origin, line_height, TextAlign::Left, width(), cx, recolor);
}

// WrappedLine

float WrappedLine::width() const {
    // An empty `lines_` means the text was not wrapped: it is one row as wide as the shaped line.
    // Code that reads `lines_` has to allow for this.
    if (lines_.empty()) return unwrapped_.width();
    float w = 0;
    for (const Line& line : lines_) w = std::max(w, line.width);
    return w;
}

std::size_t WrappedLine::line_of_index(std::size_t index) const {
    // An index on the boundary between two rows belongs to the later one: with rows starting at 0,
    // 6 and 12, index 6 gives row 1.
    std::size_t found = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].start <= index) found = i;
    return found;
}

std::optional<Point<float>> WrappedLine::position_for_index(std::size_t index, float line_height) const {
    if (index > unwrapped_.len()) return std::nullopt;
    if (lines_.empty()) return Point<float>{unwrapped_.x_for_index(index), 0};
    const std::size_t i = line_of_index(index);
    // The x is measured along the unwrapped line, so the row's own offset comes off. An index at x
    // 70 in row 1, whose offset is 50, with a line height of 16 gives {20, 16}.
    return Point<float>{unwrapped_.x_for_index(index) - lines_[i].x_offset, static_cast<float>(i) * line_height};
}

std::expected<std::size_t, std::size_t> WrappedLine::index_for_position(Point<float> point, float line_height) const {
    // A value means the point is over the text; an error carries the nearest index for a point
    // outside it, so callers placing a caret can use either.
    const std::size_t count = line_count();
    if (point.y < 0) return std::unexpected(std::size_t{0});
    // Negative y has returned above, which the cast to an unsigned row depends on. With a line
    // height of 16, y 35 falls in row 2.
    const auto row = static_cast<std::size_t>(point.y / line_height);
    if (row >= count) return std::unexpected(unwrapped_.len());
    const Line line = lines_.empty() ? Line{0, unwrapped_.len(), 0, unwrapped_.width()} : lines_[row];
    if (point.x < 0) return std::unexpected(line.start);
    const float x = point.x + line.x_offset;
    // Right of the row's ink. Trailing blanks are left out, so on a row that ends in a blank the
    // index stays before it; `line.end` itself would count as the start of the next row.
    if (point.x >= line.width) {
        const std::size_t end = trim_end(unwrapped_.text(), line.start, line.end);
        return std::unexpected(std::clamp(unwrapped_.closest_index_for_x(x), line.start, end));
    }
    // The lookup runs over the whole unwrapped line, so the result is clamped to the bytes of the
    // row that was hit.
    if (auto hit = unwrapped_.index_for_x(x)) return std::clamp(*hit, line.start, line.end);
    return std::unexpected(std::clamp(unwrapped_.closest_index_for_x(x), line.start, line.end));
}

// Calls `row` with each row that `can_show` accepts, the x at which the unwrapped line's zero
// falls and the row's top. `paint` and `prepare` both go through here, so they agree on which rows
// count and where they sit.
template <typename CanShow, typename Row>
void WrappedLine::for_each_shown_row(Point<float> origin, float line_height, TextAlign align, float box_width,
                                     CanShow&& can_show, Row&& row) const {
    const LineLayout& layout = unwrapped_.layout();
    // Stands in for the missing row of an unwrapped line; it is a local of the function because
    // the span below points at it.
    const Line whole{0, unwrapped_.len(), 0, unwrapped_.width()};
    const std::span<const Line> lines =
        lines_.empty() ? std::span<const Line>(&whole, 1) : std::span<const Line>(lines_);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        float shift = 0;
        if (align == TextAlign::Center) shift = (box_width - line.width) / 2;
        if (align == TextAlign::Right) shift = box_width - line.width;
        // Adding a glyph's x in the unwrapped line to `left` gives its place on screen. With an
        // origin of 10, no shift and an offset of 50, `left` is -40, and a glyph at 70 lands at
        // 30, which is 20 into the row.
        const float left = origin.x + shift - line.x_offset;
        const float top = origin.y + static_cast<float>(i) * line_height;
        // A row scrolled out of its box costs nothing: ink reaches past the line box by far
        // less than this margin, accents and emoji included.
        const float margin = 2 * std::max(line_height, layout.font_size);
        // The test uses where the row is seen, not `left`, which for later rows lies further left
        // by the row's offset.
        if (!can_show(Bounds<float>{{origin.x + shift - margin, top - margin},
                                    {line.width + 2 * margin, line_height + 2 * margin}}))
            continue;
        row(line, left, top);
    }
}

// Visits the glyphs of one row with their position and colour; `origin` is the `left` of the row
// at its baseline. The layout's glyphs are not divided by row, so each call walks them all and
// picks by byte index.
template <typename Glyph>
void WrappedLine::for_each_glyph(const Line& line, Point<float> origin, Glyph&& glyph) const {
    const auto& runs = unwrapped_.runs();
    // The look of the byte at `index`.
    auto run_at = [&](std::size_t index) -> const TextRun* {
        std::size_t at = 0;
        for (const TextRun& r : runs) {
            if (index < at + r.len) return &r;
            at += r.len;
        }
        // A byte past the runs takes the last run's look, the same rule as in `slice_runs`.
        return runs.empty() ? nullptr : &runs.back();
    };
    for (const ShapedRun& run : unwrapped_.layout().runs)
        for (const ShapedGlyph& g : run.glyphs) {
            // The half-open range gives a glyph at a wrap point to the later row only, so it is
            // not drawn twice.
            if (g.index < line.start || g.index >= line.end) continue;
            const TextRun* look = run_at(g.index);
            glyph(Point<float>{origin.x + g.position.x, origin.y + g.position.y}, run.font_id, g,
                  look ? look->color : Rgba{0, 0, 0, 1});
        }
}

float WrappedLine::baseline(float line_height) const {
    const LineLayout& layout = unwrapped_.layout();
    // Centres ascent plus descent in the line height. A height of 20 with ascent 12 and descent 4
    // leaves 2 above, so the baseline is at 14. When the height is too small the leading turns
    // negative and the text sticks out equally on both sides.
    return (line_height - (layout.ascent + layout.descent)) / 2 + layout.ascent;
}

void WrappedLine::paint(Point<float> origin, float line_height, TextAlign align, float box_width, PaintCx& cx,
                        std::optional<TextRecolor> recolor) const {
    const LineLayout& layout = unwrapped_.layout();
    // Recolouring reaches glyphs, underlines and strikethroughs; backgrounds keep the colour of
    // their run.
    auto ink = [&](Rgba color) { return recolor ? (*recolor)(color) : color; };
    const float baseline = this->baseline(line_height);
    const auto& runs = unwrapped_.runs();
    auto shown = [&](Bounds<float> b) { return cx.can_show(b); };
    for_each_shown_row(origin, line_height, align, box_width, shown, [&](const Line& line, float left, float top) {
        // Backgrounds and lines per run, over the part of the run on this row.
        std::size_t at = 0;
        for (const TextRun& r : runs) {
            // Runs count bytes over the whole line, so a run that crosses a wrap is cut to each
            // row and decorated there piece by piece.
            const std::size_t from = std::max(at, line.start), to = std::min(at + r.len, line.end);
            at += r.len;
            if (from >= to || (!r.background && !r.underline && !r.strikethrough)) continue;
            const float x0 = unwrapped_.x_for_index(from), x1 = unwrapped_.x_for_index(to);
            if (r.background) {
                PaintCx::QuadParams quad;
                quad.bounds = {{left + x0, top}, {x1 - x0, line_height}};
                quad.background = Fill(*r.background);
                cx.paint_quad(quad);
            }
            // One fourteenth of the font size, but at least one pixel: size 28 gives 2, size 10
            // gives 1.
            const float thickness = std::max(1.0f, layout.font_size / 14);
            if (r.underline)
                cx.paint_underline({{left + x0, top + baseline + thickness}, {x1 - x0, thickness}}, ink(*r.underline),
                                   thickness, r.wavy_underline);
            // y grows downward, so subtracting part of the ascent puts the line above the
            // baseline, through the letters.
            if (r.strikethrough)
                cx.paint_underline({{left + x0, top + baseline - layout.ascent * 0.3f}, {x1 - x0, thickness}},
                                   ink(*r.strikethrough), thickness, false);
        }
        // Glyphs come after the row's backgrounds, which would otherwise cover them.
        for_each_glyph(line, {left, top + baseline}, [&](Point<float> at, FontId font, const ShapedGlyph& g, Rgba c) {
            cx.paint_glyph(at, font, g.id, layout.font_size, g.is_emoji, ink(c));
        });
    });
}

// Makes the same walk as `paint`, with the same row and baseline arithmetic, but only announces
// the glyphs. Origin, alignment and box width have to match the later `paint` call for the
// announced positions to be the ones drawn.
void WrappedLine::prepare(Point<float> origin, float line_height, TextAlign align, float box_width,
                          PrepaintCx& cx) const {
    const float font_size = unwrapped_.layout().font_size;
    const float baseline = this->baseline(line_height);
    auto shown = [&](Bounds<float> b) { return cx.can_show(b); };
    for_each_shown_row(origin, line_height, align, box_width, shown, [&](const Line& line, float left, float top) {
        for_each_glyph(line, {left, top + baseline}, [&](Point<float> at, FontId font, const ShapedGlyph& g, Rgba c) {
            cx.prepare_glyph(at, font, g.id, font_size, g.is_emoji, c);
        });
    });
}

// TextLayout

std::size_t TextLayout::line_count() const {
    std::size_t n = 0;
    for (const WrappedLine& p : paragraphs) n += p.line_count();
    return n;
}

std::optional<Point<float>> TextLayout::position_for_index(std::size_t index) const {
    float y = 0;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const std::size_t start = paragraph_starts[i];
        const WrappedLine& p = paragraphs[i];
        // The end is included so that a caret after the last character has a place. In "ab\ncd"
        // index 2 is the end of the first paragraph and 3 the start of the second. In "ab\r\ncd"
        // index 3, the newline after the "\r", belongs to neither and gives none.
        if (index >= start && index <= start + p.unwrapped().len()) {
            auto at = p.position_for_index(index - start, line_height);
            if (!at) return std::nullopt;
            return Point<float>{at->x, at->y + y};
        }
        y += line_height * static_cast<float>(p.line_count());
    }
    return std::nullopt;
}

std::expected<std::size_t, std::size_t> TextLayout::index_for_point(Point<float> point) const {
    if (paragraphs.empty()) return std::unexpected(std::size_t{0});
    float y = 0;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const WrappedLine& p = paragraphs[i];
        const float h = line_height * static_cast<float>(p.line_count());
        // The last paragraph also takes points below the text, and the first takes those above, so
        // that `index_for_position` decides what they resolve to. Both the value and the error are
        // then moved from paragraph offsets to offsets in the whole text.
        if (point.y < y + h || i + 1 == paragraphs.size()) {
            auto found = p.index_for_position({point.x, point.y - y}, line_height);
            if (found) return *found + paragraph_starts[i];
            return std::unexpected(found.error() + paragraph_starts[i]);
        }
        y += h;
    }
    return std::unexpected(std::size_t{0});
}

// TextSystem

std::expected<void, TextError> TextSystem::add_fonts(std::span<const std::span<const std::uint8_t>> fonts) {
    fonts_.clear();  // a new face may now answer a family that fell back before
    return platform_->add_fonts(fonts);
}

std::expected<FontId, TextError> TextSystem::resolve_font(const Font& font) {
    if (auto it = fonts_.find(font); it != fonts_.end()) return it->second;
    auto id = platform_->resolve_font(font);
    // Only successes are kept; a font that failed to resolve is asked for again next time.
    if (id) fonts_.emplace(font, *id);
    return id;
}

TextSystem::LineKey TextSystem::line_key(std::string_view text, float font_size, std::span<const TextRun> runs) {
    // The key holds font ids and lengths but no colours or decorations, so text that differs only
    // in those shares one shaping.
    std::vector<FontRun> font_runs;
    for (const TextRun& r : runs) {
        auto id = resolve_font(r.font);
        if (!id) {
            // A font that cannot be resolved gives way to a default `Font`, and if that fails too,
            // to id 0.
            Font fallback;
            id = resolve_font(fallback);
        }
        // Neighbours in the same font merge: a red "ab" and a blue "cd" become one run of 4 bytes.
        // They are shaped as one stretch and find the same entry as a plain "abcd".
        if (!font_runs.empty() && font_runs.back().font_id == id.value_or(0))
            font_runs.back().len += r.len;
        else
            font_runs.push_back({r.len, id.value_or(0)});
    }
    return LineKey{std::string(text), font_size, std::move(font_runs)};
}

ShapedLine TextSystem::shape_line(std::string_view text, float font_size, std::span<const TextRun> runs) {
    // Fits the runs to the text's length first, so that runs too long or too short produce the
    // same key as exact ones.
    std::vector<TextRun> own = slice_runs(runs, 0, text.size());
    LineKey key = line_key(text, font_size, own);
    auto found = shaped_lines_.find(key);
    // The first miss while paragraphs are queued shapes the whole queue. This line may not have
    // been among them, so it is looked up again and, if still absent, shaped alone below.
    if (found == shaped_lines_.end() && !expected_lines_.empty()) {
        shape_expected();
        found = shaped_lines_.find(key);
    }
    if (found == shaped_lines_.end()) {
        // `key.runs` must be read before the key is moved into the map on the next line.
        auto layout = std::make_shared<const LineLayout>(platform_->layout_line(text, font_size, key.runs));
        found = shaped_lines_.emplace(std::move(key), std::move(layout)).first;
    }
    // The layout is shared with the cache, while the runs with their colours belong to this line.
    return ShapedLine(std::string(text), found->second, std::move(own));
}

void TextSystem::expect_paragraph(std::string_view text, float font_size, std::span<const TextRun> runs) {
    // Builds the key exactly as `shape_line` does; any difference would make the later lookup miss
    // and shape the paragraph a second time. Nothing is shaped here.
    expected_lines_.push_back(line_key(text, font_size, slice_runs(runs, 0, text.size())));
}

void TextSystem::shape_expected() {
    // Empties the queue before the work starts, so a paragraph is submitted once and later misses
    // do not repeat the batch.
    std::vector<LineKey> expected = std::exchange(expected_lines_, {});
    std::vector<const LineKey*> keys;
    std::vector<LineRequest> requests;
    keys.reserve(expected.size());
    requests.reserve(expected.size());
    for (const LineKey& key : expected) {
        // A paragraph two texts expect, or one shaped already, is shaped once.
        auto [it, added] = shaped_lines_.try_emplace(key, nullptr);
        if (!added) continue;
        // Keys and requests point into the map's own entries, not into `expected`. This relies on
        // the map leaving its elements in place while more are added.
        keys.push_back(&it->first);
        requests.push_back({it->first.text, it->first.font_size, it->first.runs});
    }
    std::vector<LineLayout> laid_out = platform_->layout_lines(requests);
    // Results are matched to requests by position. Every slot added as null has to be filled,
    // since `shape_line` takes any entry it finds as ready; with 3 requests and 2 results, the
    // third gets an empty layout.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto& slot = shaped_lines_.find(*keys[i])->second;
        slot = std::make_shared<const LineLayout>(i < laid_out.size() ? std::move(laid_out[i]) : LineLayout{});
    }
}

bool TextSystem::LineKey::operator==(const LineKey& other) const {
    // `FontRun` has no equality of its own, so its fields are compared one by one after the
    // cheaper checks.
    if (text != other.text || font_size != other.font_size || runs.size() != other.runs.size()) return false;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (runs[i].len != other.runs[i].len || runs[i].font_id != other.runs[i].font_id) return false;
    return true;
}

std::size_t TextSystem::LineKeyHash::operator()(const LineKey& key) const noexcept {
    std::size_t hash = std::hash<std::string>{}(key.text) ^ (std::hash<float>{}(key.font_size) * 31);
    // Multiplying between runs makes their order count. Only fields that `operator==` compares may
    // enter here, or equal keys could hash differently.
    for (const FontRun& run : key.runs) hash = hash * 1000003 ^ (run.len * 131 + run.font_id);
    return hash;
}

WrappedLine TextSystem::wrap_line(std::string_view text, float font_size, std::span<const TextRun> runs,
                                  std::optional<float> width) {
    ShapedLine shaped = shape_line(text, font_size, runs);
    // Without a width, or when everything fits, the row list stays empty, which marks the line as
    // unwrapped.
    if (!width || shaped.width() <= *width) return WrappedLine(std::move(shaped), {});
    const float limit = *width + 0.01f;  // rounding in glyph positions must not cut a fitting word
    // Only the offsets of the breaks are read, so a newline inside `text` does not force a row;
    // `layout_text` splits paragraphs beforehand.
    const std::vector<unicode::LineBreak> breaks = unicode::line_breaks(text);
    const std::vector<std::size_t> clusters = cluster_starts(shaped);
    std::vector<WrappedLine::Line> lines;
    std::size_t start = 0;
    float start_x = 0;
    // Trailing blanks do not count against the width: "hello " still fits where "hello" does.
    auto fits = [&](std::size_t end) { return shaped.x_for_index(trim_end(text, start, end)) - start_x <= limit; };
    auto push = [&](std::size_t end) {
        // The row's range keeps its trailing blanks while its width leaves them out. The next row
        // starts exactly at `end`, so the rows cover the text without gaps.
        const std::size_t content = trim_end(text, start, end);
        lines.push_back({start, end, start_x, shaped.x_for_index(content) - start_x});
        start = end;
        start_x = shaped.x_for_index(start);
    };
    // Greedy filling. Take "aa bb cc" at 10 px a character, width 50 and breaks at 3, 6 and 8: 3
    // and 6 fit (20 and 50 px), 8 does not (80), so the row [0, 6) is pushed. Break 8 is then
    // tried again from x 60, fits with 20, and the remainder becomes the second row.
    std::size_t b = 0;
    std::optional<std::size_t> last_fit;
    while (b < breaks.size()) {
        const std::size_t offset = breaks[b].offset;
        if (offset <= start) {
            ++b;
            continue;
        }
        if (fits(offset)) {
            last_fit = offset;
            ++b;
            continue;
        }
        if (last_fit && *last_fit > start) {
            push(*last_fit);
            last_fit.reset();
            continue;  // the same opportunity again, on the new line
        }
        // A word wider than the line: cut it between glyph clusters, at least one per line.
        std::size_t cut = start;
        // The clusters are sorted, so the last one that fits is the furthest. "abcdefgh" at 10 px
        // a character and width 35 is cut at 3 and 6, giving "abc", "def" and "gh".
        for (std::size_t c : clusters)
            if (c > start && c <= offset && shaped.x_for_index(c) - start_x <= limit) cut = c;
        // Not even one cluster fits: take the first anyway, since a row that did not advance
        // `start` would repeat this loop forever.
        if (cut == start)
            for (std::size_t c : clusters)
                if (c > start) {
                    cut = c;
                    break;
                }
        push(std::min(cut, offset));
    }
    // Pushes what is left after the last cut; text that ended exactly at a cut gets no extra empty
    // row.
    if (start < text.size() || lines.empty()) push(text.size());
    return WrappedLine(std::move(shaped), std::move(lines));
}

ShapedLine TextSystem::truncate_line(std::string_view text, float font_size, std::span<const TextRun> runs,
                                     float width) {
    ShapedLine shaped = shape_line(text, font_size, runs);
    if (shaped.width() <= width + 0.01f) return shaped;
    std::vector<TextRun> own = slice_runs(runs, 0, text.size());
    // The ellipsis takes the look of the text's last run, and its width is measured in that font.
    TextRun tail = own.empty() ? TextRun{} : own.back();
    tail.len = ellipsis.size();
    const float ellipsis_width = shape_line(ellipsis, font_size, std::span<const TextRun>(&tail, 1)).width();
    const float room = width - ellipsis_width;
    std::size_t cut = 0;
    // The furthest cluster start that leaves space for the ellipsis: width 50 with an ellipsis of
    // 10 leaves 40, which is four characters of 10 px. If there is no room at all, `cut` stays 0
    // and the ellipsis stands alone, even where it is wider than `width`.
    for (std::size_t c : cluster_starts(shaped))
        if (c < text.size() && shaped.x_for_index(c) <= room) cut = c;
    // Avoids a gap before the ellipsis: "abc defg" cut at 4 becomes "abc…", not "abc …".
    cut = trim_end(text, 0, cut);
    std::string cut_text(text.substr(0, cut));
    cut_text += ellipsis;
    std::vector<TextRun> cut_runs = slice_runs(runs, 0, cut);
    cut_runs.push_back(tail);
    // The shortened text is shaped as a line of its own, so indices in the result refer to that
    // text, ellipsis included.
    return shape_line(cut_text, font_size, cut_runs);
}

std::optional<RasterBounds> TextSystem::cached_raster_bounds(const RenderGlyphParams& params) const {
    // No value means the bounds were not remembered yet, which differs from remembered bounds that
    // are empty.
    if (auto it = raster_bounds_.find(params); it != raster_bounds_.end()) return it->second;
    return std::nullopt;
}

void TextSystem::remember_raster_bounds(const RenderGlyphParams& params, RasterBounds bounds) {
    raster_bounds_[params] = bounds;
}

// TextLayoutCache

std::size_t TextLayoutCache::KeyHash::operator()(const Key& key) const noexcept {
    // Truncation and the line clamp are not mixed in, so keys that differ only there hash alike
    // and have to be told apart by comparison.
    std::size_t h = std::hash<std::string>{}(key.text);
    h = mix(h, std::hash<float>{}(key.font_size));
    h = mix(h, std::hash<float>{}(key.line_height));
    h = mix(h, key.width ? std::hash<float>{}(*key.width) : 7);
    h = mix(h, key.runs.size());
    for (const TextRun& r : key.runs) h = mix(h, std::hash<std::string>{}(r.font.family) ^ r.len);
    return h;
}

// Leaves out the width, so layouts of one text at several widths share a hash and are counted
// together in `texts_`.
std::size_t TextLayoutCache::text_hash(const Key& key) noexcept {
    std::size_t h = std::hash<std::string>{}(key.text);
    h = mix(h, std::hash<float>{}(key.font_size));
    h = mix(h, std::hash<float>{}(key.line_height));
    h = mix(h, key.runs.size());
    for (const TextRun& r : key.runs) h = mix(h, std::hash<std::string>{}(r.font.family) ^ r.len);
    h = mix(h, key.truncate);
    return mix(h, key.line_clamp.value_or(0));
}

bool TextLayoutCache::has_text(const Key& key) const {
    // Compares hashes only, so a yes is a hint that the text was laid out at some width, not
    // proof.
    return texts_.contains(text_hash(key));
}

std::shared_ptr<const TextLayout> TextLayoutCache::get(const Key& key, bool* made_now) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    // Marks the entry as wanted in this frame, which is what carries it past `finish_frame`.
    it->second.used = frame_;
    // True when the layout was put during the current frame. On a miss the flag is left as the
    // caller set it.
    if (made_now) *made_now = it->second.made == frame_;
    return it->second.layout;
}

void TextLayoutCache::put(Key key, std::shared_ptr<const TextLayout> layout) {
    // Has to be computed before the key is moved into the map.
    const std::size_t text = text_hash(key);
    // Only a new entry raises the count; replacing the layout of an existing key does not. The
    // count thus stays equal to the number of entries with this text hash, and `finish_frame`
    // takes it down one by one.
    if (entries_.insert_or_assign(std::move(key), Entry{std::move(layout), frame_, frame_}).second) ++texts_[text];
}

void TextLayoutCache::finish_frame() {
    std::erase_if(entries_, [&](const auto& entry) {
        if (entry.second.used == frame_) return false;
        auto counted = texts_.find(text_hash(entry.first));
        if (counted != texts_.end() && --counted->second == 0) texts_.erase(counted);
        return true;
    });
    // Comes after the sweep, because entries used in this frame carry the old number and would all
    // be dropped otherwise.
    ++frame_;
}

// Element layout

namespace {

// The byte ranges of the paragraphs a text element lays out.
std::vector<std::pair<std::size_t, std::size_t>> paragraph_spans(const TextLayoutCache::Key& key) {
    const std::string_view text = key.text;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    // "a\r\nb" gives (0, 1) and (3, 4). A trailing newline adds an empty last paragraph, and an
    // empty text gives (0, 0), so there is at least one span.
    for (std::size_t start = 0;;) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            spans.emplace_back(start, text.size());
            break;
        }
        spans.emplace_back(start, nl > start && text[nl - 1] == '\r' ? nl - 1 : nl);
        start = nl + 1;
    }
    // A truncated text shows only its first paragraph.
    if (key.truncate) spans.resize(1);
    return spans;
}

}  // namespace

void expect_text(TextSystem& text_system, const TextLayoutCache::Key& key) {
    std::vector<std::pair<std::size_t, std::size_t>> spans = paragraph_spans(key);
    // Each paragraph takes one line at least: a clamp shows no more than its count.
    if (key.line_clamp && spans.size() > *key.line_clamp) spans.resize(*key.line_clamp);
    // The ranges and runs are cut as in `layout_text`, so that the shaping queued here is what it
    // later looks up. Empty paragraphs are not queued.
    for (const auto& [from, to] : spans)
        if (to > from)
            text_system.expect_paragraph(std::string_view(key.text).substr(from, to - from), key.font_size,
                                         slice_runs(key.runs, from, to));
}

std::shared_ptr<const TextLayout> layout_text(TextSystem& text_system, const TextLayoutCache::Key& key) {
    auto layout = std::make_shared<TextLayout>();
    layout->line_height = key.line_height;
    const std::string_view text = key.text;

    const std::vector<std::pair<std::size_t, std::size_t>> spans = paragraph_spans(key);

    // Rows still available; without a clamp the number is too large to run out.
    std::size_t budget = key.line_clamp.value_or(static_cast<std::size_t>(-1));
    for (std::size_t s = 0; s < spans.size() && budget > 0; ++s) {
        const auto [from, to] = spans[s];
        const std::string_view para = text.substr(from, to - from);
        const std::vector<TextRun> runs = slice_runs(key.runs, from, to);
        if (key.truncate) {
            // Without a width there is nothing to cut to, and the first paragraph is shaped in
            // full.
            ShapedLine line = key.width ? text_system.truncate_line(para, key.font_size, runs, *key.width)
                                        : text_system.shape_line(para, key.font_size, runs);
            layout->paragraphs.emplace_back(std::move(line), std::vector<WrappedLine::Line>{});
            layout->paragraph_starts.push_back(from);
            break;
        }
        WrappedLine wrapped = text_system.wrap_line(para, key.font_size, runs, key.width);
        const std::size_t count = wrapped.line_count();
        const bool more_follows = s + 1 < spans.size();
        // A paragraph that uses up the budget exactly is kept whole only if nothing follows;
        // otherwise its last row must show that text is missing. With a clamp of 3 and paragraphs
        // of 2 and 4 rows, the first leaves a budget of 1 and the second is cut to one row.
        if (count < budget || (count == budget && !more_follows)) {
            budget -= count;
            layout->paragraphs.push_back(std::move(wrapped));
            layout->paragraph_starts.push_back(from);
            continue;
        }
        // The clamp ends in this paragraph: whole lines before the last one, then the
        // rest of the paragraph cut to one line with "…".
        const auto& lines = wrapped.lines();
        const std::size_t last = budget - 1;
        // `lines` is empty only for a paragraph of one row, where `last` is 0. Otherwise the row
        // count is at least the budget, so `lines[last]` exists.
        const std::size_t last_start = lines.empty() ? 0 : lines[last].start;
        // The rows before the cut become an entry of their own, wrapped from the prefix alone. One
        // source paragraph can therefore fill two entries, the second starting at `from +
        // last_start`.
        if (last > 0) {
            layout->paragraphs.push_back(text_system.wrap_line(para.substr(0, last_start), key.font_size,
                                                               slice_runs(runs, 0, last_start), key.width));
            layout->paragraph_starts.push_back(from);
        }
        const std::string_view rest = para.substr(last_start);
        const std::vector<TextRun> rest_runs = slice_runs(runs, last_start, para.size());
        ShapedLine tail = text_system.shape_line(rest, key.font_size, rest_runs);
        // Text follows the last line: it shows the ellipsis even when the line fits.
        const float room = key.width ? std::min(*key.width, tail.width() - 0.02f) : tail.width() - 0.02f;
        // The 0.02 taken off exceeds the 0.01 that `truncate_line` tolerates: a tail 40 px wide
        // gets a room of 39.98, and 40 is more than 39.99, so it is cut.
        tail = text_system.truncate_line(rest, key.font_size, rest_runs, std::max(0.0f, room));
        layout->paragraphs.emplace_back(std::move(tail), std::vector<WrappedLine::Line>{});
        layout->paragraph_starts.push_back(from + last_start);
        // Ends the loop; the paragraphs after the clamp are not laid out.
        budget = 0;
    }
    float width = 0;
    for (const WrappedLine& p : layout->paragraphs) width = std::max(width, p.width());
    // The width is that of the widest paragraph, which may be less than the width asked for; the
    // height counts rows, not paragraphs.
    layout->size = {width, key.line_height * static_cast<float>(layout->line_count())};
    return layout;
}

}  // namespace quillon::uikit
