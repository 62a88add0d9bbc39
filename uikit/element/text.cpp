#include "uikit/element/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "uikit/app.h"
#include "uikit/frame/frame.h"

namespace quillon::uikit {

// Text style

float TextStyle::line_height_px(float rem) const {
    if (!line_height) return std::round(font_size * 1.3f);
    if (line_height->unit == Length::Unit::Fraction) return line_height->value * font_size;
    return line_height->resolve(rem, std::nullopt).value_or(std::round(font_size * 1.3f));
}

TextStyle TextStyleRefinement::apply(TextStyle base, float rem) const {
    if (font_family) base.font_family = *font_family;
    if (font_fallbacks) base.font_fallbacks = *font_fallbacks;
    if (font_features) base.font_features = *font_features;
    if (font_size) base.font_size = font_size->resolve(rem, base.font_size).value_or(base.font_size);
    if (line_height) base.line_height = *line_height;
    if (font_weight) base.font_weight = *font_weight;
    if (italic) base.italic = *italic;
    if (color) base.color = *color;
    if (align) base.align = *align;
    if (nowrap) base.nowrap = *nowrap;
    if (truncate) base.truncate = *truncate;
    if (line_clamp) base.line_clamp = *line_clamp;
    return base;
}

Font font_of(const TextStyle& style) {
    Font font;
    font.family = style.font_family;
    font.fallbacks = style.font_fallbacks;
    for (const auto& [tag, value] : style.font_features) font.features.push_back({tag, value});
    font.weight = style.font_weight;
    font.style = style.italic ? FontStyle::Italic : FontStyle::Normal;
    return font;
}

namespace {

// The runs of `length` bytes in `style` with the highlights laid over.
std::vector<TextRun> runs_for(const TextStyle& style, std::size_t length,
                              const std::vector<std::pair<ByteRange, HighlightStyle>>& highlights) {
    TextRun base;
    base.font = font_of(style);
    base.color = style.color;
    if (highlights.empty()) {
        base.len = length;
        return {base};
    }
    // Cut points where any highlight starts or ends.
    std::vector<std::size_t> cuts{0, length};
    for (const auto& [range, look] : highlights) {
        cuts.push_back(std::min(range.start, length));
        cuts.push_back(std::min(range.end, length));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<TextRun> runs;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        TextRun run = base;
        run.len = cuts[i + 1] - cuts[i];
        for (const auto& [range, look] : highlights) {
            if (range.start > cuts[i] || range.end < cuts[i + 1]) continue;
            if (look.weight) run.font.weight = *look.weight;
            if (look.italic) run.font.style = *look.italic ? FontStyle::Italic : FontStyle::Normal;
            if (look.color) run.color = *look.color;
            if (look.background) run.background = *look.background;
            if (look.underline) {
                run.underline = look.underline->color.value_or(run.color);
                run.wavy_underline = look.underline->wavy;
            }
            if (look.strikethrough) run.strikethrough = run.color;
        }
        if (!runs.empty() && runs.back().font == run.font && runs.back().color == run.color &&
            runs.back().background == run.background && runs.back().underline == run.underline &&
            runs.back().strikethrough == run.strikethrough)
            runs.back().len += run.len;
        else
            runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace

class TextNode final : public ElementNode {
public:
    std::string text;
    Style style;
    std::vector<std::pair<ByteRange, HighlightStyle>> highlights;
    TextLayoutHandle handle;

    LayoutId request_layout(LayoutCx& cx) override {
        const bool refined = !style.text.is_empty();
        if (refined) cx.push_text_style(style.text);
        const TextStyle resolved = cx.text_style();
        const float rem = cx.rem_size();
        if (refined) cx.pop_text_style();
        // Laid out again in the same frame (a scrolled box measures its content before it
        // places it): the layouts found before hold while the inherited style is the same.
        // A tree of its own may inherit another one, and then the text starts afresh.
        const bool same =
            key_ && resolved == resolved_ && rem == rem_ && system_ == cx.text_system() && cache_ == cx.text_cache();
        resolved_ = resolved;
        rem_ = rem;
        if (!same) {
            key_.reset();
            found_count_ = found_next_ = 0;
        }
        system_ = cx.text_system();
        cache_ = cx.text_cache();
        if (!system_) return cx.engine().add(style.layout);
        // A text no earlier frame laid out is shaped with the frame's other new ones.
        if (!same && cache_ && !cache_->has_text(key())) expect_text(*system_, key());
        return cx.engine().add_measured(style.layout,
                                        [this](Size<std::optional<float>> known, std::optional<float> available_width) {
                                            std::optional<float> width = known.width ? known.width : available_width;
                                            return layout_for(width)->size;
                                        });
    }

    void prepaint(Bounds<float> bounds, PrepaintCx& cx) override {
        handle.state_->bounds = bounds;
        handle.state_->align = resolved_.align;
        bool fresh = false;
        handle.state_->layout = system_ ? layout_for(bounds.size.width, &fresh) : nullptr;
        const auto& layout = handle.state_->layout;
        // A layout kept from an earlier frame has had its glyphs drawn; one made in this
        // frame, for this text or another like it elsewhere, has not.
        if (!layout || !fresh) return;
        float y = bounds.origin.y;
        for (const WrappedLine& paragraph : layout->paragraphs) {
            paragraph.prepare({bounds.origin.x, y}, layout->line_height, resolved_.align, bounds.size.width, cx);
            y += layout->line_height * static_cast<float>(paragraph.line_count());
        }
    }

    void paint(Bounds<float> bounds, PaintCx& cx) override {
        const auto& layout = handle.state_->layout;
        if (!layout) return;
        // A look around that changed the inherited colour: the runs in that colour take the
        // look's, highlights in their own keep theirs. A colour of the text's own stays.
        std::optional<TextRecolor> recolor;
        if (const std::optional<Rgba> ink = cx.text_color(); ink && !style.text.color && *ink != resolved_.color)
            recolor = TextRecolor{resolved_.color, *ink};
        float y = bounds.origin.y;
        for (const WrappedLine& paragraph : layout->paragraphs) {
            paragraph.paint({bounds.origin.x, y}, layout->line_height, resolved_.align, bounds.size.width, cx, recolor);
            y += layout->line_height * static_cast<float>(paragraph.line_count());
        }
    }

private:
    // A flex container measures a leaf under several sizes, and each frame asks again: the
    // key is made once and the layouts already found are kept by the width they answer.
    // `fresh`, when given, says whether the layout was made in this frame.
    std::shared_ptr<const TextLayout> layout_for(std::optional<float> width, bool* fresh = nullptr) {
        // Wrapping needs a width; truncation and clamping cut to it too.
        if (resolved_.nowrap && !resolved_.truncate) width.reset();
        for (std::size_t i = 0; i < found_count_; ++i)
            if (found_[i].width == width) {
                if (fresh) *fresh = found_[i].fresh;
                return found_[i].layout;
            }
        key().width = width;
        bool made_now = false;
        std::shared_ptr<const TextLayout> layout = cache_ ? cache_->get(*key_, &made_now) : nullptr;
        if (!layout) {
            layout = layout_text(*system_, *key_);
            if (cache_) cache_->put(*key_, layout);
            made_now = true;
        }
        if (fresh) *fresh = made_now;
        found_[found_next_] = {width, layout, made_now};
        found_next_ = (found_next_ + 1) % found_.size();
        found_count_ = std::min(found_count_ + 1, found_.size());
        return layout;
    }

    // The cache key of this text in its style, made once per layout (its width set by
    // each lookup).
    TextLayoutCache::Key& key() {
        if (!key_) {
            key_.emplace();
            key_->text = text;
            key_->runs = runs_for(resolved_, text.size(), highlights);
            key_->font_size = resolved_.font_size;
            key_->line_height = resolved_.line_height_px(rem_);
            key_->truncate = resolved_.truncate;
            key_->line_clamp = resolved_.line_clamp;
        }
        return *key_;
    }

    struct Found {
        std::optional<float> width;
        std::shared_ptr<const TextLayout> layout;
        bool fresh = false;
    };

    TextStyle resolved_;
    float rem_ = 16;
    TextSystem* system_ = nullptr;
    TextLayoutCache* cache_ = nullptr;
    std::optional<TextLayoutCache::Key> key_;
    std::array<Found, 4> found_;
    std::size_t found_count_ = 0, found_next_ = 0;
};

// TextLayoutHandle

Bounds<float> TextLayoutHandle::bounds() const {
    return state_->bounds;
}
float TextLayoutHandle::line_height() const {
    return state_->layout ? state_->layout->line_height : 0;
}
std::size_t TextLayoutHandle::line_count() const {
    return state_->layout ? state_->layout->line_count() : 0;
}
namespace {

// How far right of the text's left edge the row at `y` (from the text's top) is painted:
// the shift the paragraphs' painting gives a centred or right-aligned row.
float row_shift(const TextLayout& layout, TextAlign align, float box_width, float y) {
    if (align == TextAlign::Left) return 0;
    float top = 0;
    float width = 0;
    for (const WrappedLine& paragraph : layout.paragraphs) {
        const std::vector<WrappedLine::Line>& lines = paragraph.lines();
        for (std::size_t i = 0; i < paragraph.line_count(); ++i) {
            width = lines.empty() ? paragraph.unwrapped().width() : lines[i].width;
            if (y < top + layout.line_height)
                return align == TextAlign::Center ? (box_width - width) / 2 : box_width - width;
            top += layout.line_height;
        }
    }
    // Below the last row: that row's.
    return align == TextAlign::Center ? (box_width - width) / 2 : box_width - width;
}

}  // namespace

std::expected<std::size_t, std::size_t> TextLayoutHandle::index_for_point(Point<float> point) const {
    if (!state_->layout) return std::unexpected(std::size_t{0});
    const Bounds<float>& at = state_->bounds;
    const float y = point.y - at.origin.y;
    const float shift = row_shift(*state_->layout, state_->align, at.size.width, y);
    return state_->layout->index_for_point({point.x - at.origin.x - shift, y});
}
std::optional<Point<float>> TextLayoutHandle::position_for_index(std::size_t index) const {
    if (!state_->layout) return std::nullopt;
    auto at = state_->layout->position_for_index(index);
    if (!at) return std::nullopt;
    const float shift =
        row_shift(*state_->layout, state_->align, state_->bounds.size.width, at->y + state_->layout->line_height / 2);
    return Point<float>{at->x + shift + state_->bounds.origin.x, at->y + state_->bounds.origin.y};
}

// Text

Text::Text(std::string text) : node_(std::make_unique<TextNode>()) {
    node_->text = std::move(text);
}
Text::Text(Text&&) noexcept = default;
Text& Text::operator=(Text&&) noexcept = default;
Text::~Text() = default;

Style& Text::style() {
    return node_->style;
}
Text& Text::id(ElementId id) {
    node_->id = std::move(id);
    return *this;
}
Text& Text::highlights(std::vector<std::pair<ByteRange, HighlightStyle>> highlights) {
    node_->highlights = std::move(highlights);
    return *this;
}
TextLayoutHandle Text::layout_handle() const {
    return node_->handle;
}
std::unique_ptr<ElementNode> Text::into_node() {
    return std::move(node_);
}

Text StyledText(std::string text, std::vector<std::pair<ByteRange, HighlightStyle>> highlights) {
    Text t(std::move(text));
    t.highlights(std::move(highlights));
    return t;
}

// InteractiveText

namespace {
// The range pressed in each interactive text, by id, until the release (main thread only).
std::unordered_map<std::string, std::size_t>& pressed_ranges() {
    static std::unordered_map<std::string, std::size_t> pressed;
    return pressed;
}

std::string key_of(const ElementId& id) {
    std::string key = id.name;
    if (const auto* n = std::get_if<std::uint64_t>(&id.key)) key += "#" + std::to_string(*n);
    if (const auto* k = std::get_if<std::string>(&id.key)) key += "/" + *k;
    return key;
}

std::optional<std::size_t> range_at(const TextLayoutHandle& handle, const std::vector<ByteRange>& ranges,
                                    Point<float> point) {
    auto index = handle.index_for_point(point);
    if (!index) return std::nullopt;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (*index >= ranges[i].start && *index < ranges[i].end) return i;
    return std::nullopt;
}
}  // namespace

InteractiveText::InteractiveText(ElementId id, Text text) : id_(std::move(id)), text_(std::move(text)) {}

InteractiveText& InteractiveText::on_click(std::vector<ByteRange> ranges, UniqueFunction<void(std::size_t, App&)> fn) {
    ranges_ = std::move(ranges);
    on_click_ = std::make_shared<UniqueFunction<void(std::size_t, App&)>>(std::move(fn));
    return *this;
}

std::unique_ptr<ElementNode> InteractiveText::into_node() {
    const TextLayoutHandle handle = text_.layout_handle();
    const std::string key = key_of(id_);
    auto ranges = std::make_shared<std::vector<ByteRange>>(std::move(ranges_));
    Box box;
    box.id(id_);
    box.on_mouse_down(MouseButton::Left, [handle, ranges, key](const MouseDownEvent& event, EventCx&) {
        if (auto range = range_at(handle, *ranges, event.position))
            pressed_ranges()[key] = *range;
        else
            pressed_ranges().erase(key);
    });
    box.on_mouse_up(MouseButton::Left, [handle, ranges, key, fn = on_click_](const MouseUpEvent& event, EventCx& cx) {
        auto pressed = pressed_ranges().find(key);
        if (pressed == pressed_ranges().end()) return;
        const std::size_t was = pressed->second;
        pressed_ranges().erase(pressed);
        if (range_at(handle, *ranges, event.position) == was && fn && *fn) (*fn)(was, cx.app());
    });
    box.child(Element(std::move(text_)));
    return box.into_node();
}

}  // namespace quillon::uikit
